// The large library of the demo (`demo/make_demo.py DIR --large-library
// 200`) made in C++: areas x files, AREAnnn/LnnnFFFF.ZIP (empty, dated
// 2019-06-01 except one in 1,000 dated 2024-03-01, whose line holds the
// word "quasar") and a FILES.BBS with one entry per file, the same names,
// dates and lines.
#ifndef QELMO_BENCH_LIBRARY_TREE_H_
#define QELMO_BENCH_LIBRARY_TREE_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qelmo::bench {

inline void WriteFile(const std::string& path, const std::string& contents) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (!contents.empty() && write(fd, contents.data(), contents.size()) < 0) perror("write");
  close(fd);
}

inline std::string AreaName(int area) {
  char name[16];
  std::snprintf(name, sizeof name, "AREA%03d", area);
  return name;
}

inline std::string AreaDir(const std::string& root, int area) { return root + "/" + AreaName(area); }

inline void MakeLibrary(const std::string& root, int areas, int files) {
  mkdir(root.c_str(), 0755);
  for (int a = 1; a <= areas; ++a) {
    const std::string dir = AreaDir(root, a);
    mkdir(dir.c_str(), 0755);
    std::string list;
    for (int f = 1; f <= files; ++f) {
      char name[16];
      std::snprintf(name, sizeof name, "L%03d%04d.ZIP", a % 1000, f % 10000);
      const std::string path = dir + "/" + name;
      WriteFile(path, "");
      const bool special = (a * files + f) % 1000 == 0;
      if (special) {
        SetNoonDate(path, 2024, 3, 1);
      } else {
        SetNoonDate(path, 2019, 6, 1);
      }
      std::string line = name;
      line.resize(13, ' ');
      list += line + "[" + std::to_string(f % 50) + "] Generated " + (special ? "quasar" : "file") + " number " +
              std::to_string(f) + " of area " + std::to_string(a) + "\r\n";
    }
    WriteFile(dir + "/FILES.BBS", list);
  }
}

// The host paths of the lists, in area order.
inline std::vector<std::string> ListPaths(const std::string& root, int areas) {
  std::vector<std::string> paths;
  for (int a = 1; a <= areas; ++a) paths.push_back(AreaDir(root, a) + "/FILES.BBS");
  return paths;
}

// flsearch.qx for the areas, `dos_root` their parent as the door sees it
// ("C:\\LARGE"), as the demo writes it.
inline std::string AreaTable(const std::string& dos_root, int areas) {
  std::string table;
  for (int a = 1; a <= areas; ++a) {
    table += "\"" + dos_root + "\\" + AreaName(a) + "\",\"Generated area " + std::to_string(a) +
             "\",10,\"XX\",\"N\"\r\n";
  }
  return table;
}

}  // namespace qelmo::bench

#endif  // QELMO_BENCH_LIBRARY_TREE_H_
