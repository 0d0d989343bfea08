#include "door/library/catalogue/index_build.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "common/text_util.h"
#include "platform/clock.h"
#include "platform/file_digest.h"
#include "platform/host_fs.h"

namespace qelmo {
namespace {

// Files go to the workers in batches, so that a board of small files does
// not pay a wake-up per file.
constexpr size_t kJobFiles = 128;
constexpr int64_t kJobBytes = int64_t{64} << 20;

// A directory to list and compare with its rows (read by the main thread
// before the job was queued).
struct PlanJob {
  size_t area = 0;
  DirectoryRows rows;
};

struct HashJob {
  size_t area = 0;
  std::vector<std::string> names;
};

struct PlanDone {
  size_t area = 0;
  RefreshPlan plan;  // to_hash already handed on as hash jobs
  int64_t to_hash = 0;
  int64_t bytes_to_hash = 0;
};

struct HashDone {
  size_t area = 0;
  std::string name;
  HashFailure failure = HashFailure::kNone;
  std::string problem;
  HashedFile hashed;
};

struct Finished {
  std::vector<PlanDone> plans;
  std::vector<HashDone> hashes;
};

// Worker threads that list directories and hash files. Hash jobs (made by
// the workers from their plans) go first, so finished work flows to the
// main thread while it reads the next directories' rows. Every wait is on a
// condition variable; the main thread's waits are bounded so that it can
// write and report meanwhile.
class IndexWorkers {
 public:
  IndexWorkers(int jobs, std::span<const AreaDirectory> areas, bool rehash_all)
      : areas_(areas), rehash_all_(rehash_all), plan_limit_(static_cast<size_t>(std::max(jobs, 1)) * 2) {
    for (int i = 0; i < std::max(jobs, 1); ++i) workers_.emplace_back([this] { Work(); });
  }
  ~IndexWorkers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;  // a build that failed leaves the rest unread
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  IndexWorkers(const IndexWorkers&) = delete;
  IndexWorkers& operator=(const IndexWorkers&) = delete;

  // False when enough directories were already waiting for `wait_ms` (the
  // job is kept): the caller should write what is done, then try again.
  bool Push(PlanJob& job, int wait_ms) {
    std::unique_lock lock(mutex_);
    if (!room_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return plans_.size() < plan_limit_; })) {
      return false;
    }
    plans_.push_back(std::move(job));
    ++outstanding_;
    lock.unlock();
    work_ready_.notify_one();
    return true;
  }

  // What is done, after waiting up to `wait_ms` for something to be.
  Finished Take(int wait_ms) {
    std::unique_lock lock(mutex_);
    done_ready_.wait_for(lock, std::chrono::milliseconds(wait_ms),
                         [&] { return !finished_.plans.empty() || !finished_.hashes.empty() || outstanding_ == 0; });
    return std::exchange(finished_, Finished{});
  }

  bool Idle() {
    std::lock_guard lock(mutex_);
    return outstanding_ == 0 && finished_.plans.empty() && finished_.hashes.empty();
  }

 private:
  void Work() {
    FileHasher hasher;
    for (;;) {
      std::optional<HashJob> hash_job;
      std::optional<PlanJob> plan_job;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || !hashes_.empty() || !plans_.empty(); });
        if (stopping_) return;
        if (!hashes_.empty()) {
          hash_job = std::move(hashes_.front());
          hashes_.pop_front();
        } else {
          plan_job = std::move(plans_.front());
          plans_.pop_front();
          room_.notify_one();
        }
      }
      if (hash_job) {
        Hash(hasher, *hash_job);
      } else {
        Plan(*plan_job);
      }
    }
  }

  void Plan(PlanJob& job) {
    PlanDone done;
    done.area = job.area;
    done.plan = PlanRefresh(areas_[job.area], job.rows, rehash_all_);
    std::vector<HashJob> split;
    HashJob batch{job.area, {}};
    int64_t batch_bytes = 0;
    for (PendingHash& file : done.plan.to_hash) {
      ++done.to_hash;
      done.bytes_to_hash += file.listed.size;
      batch_bytes += file.listed.size;
      batch.names.push_back(std::move(file.name));
      if (batch.names.size() >= kJobFiles || batch_bytes >= kJobBytes) {
        split.push_back(std::exchange(batch, HashJob{job.area, {}}));
        batch_bytes = 0;
      }
    }
    if (!batch.names.empty()) split.push_back(std::move(batch));
    done.plan.to_hash.clear();
    {
      std::lock_guard lock(mutex_);
      for (HashJob& hash : split) {
        outstanding_ += hash.names.size();
        hashes_.push_back(std::move(hash));
      }
      finished_.plans.push_back(std::move(done));
      --outstanding_;
    }
    work_ready_.notify_all();
    done_ready_.notify_one();
  }

  void Hash(FileHasher& hasher, HashJob& job) {
    std::vector<HashDone> hashed;
    hashed.reserve(job.names.size());
    for (std::string& name : job.names) {
      HashDone done;
      done.area = job.area;
      Result<HashedFile> result = hasher.Hash(JoinHost(areas_[job.area].host_dir, name), &done.failure);
      if (result.ok()) {
        done.hashed = *result;
      } else {
        done.problem = result.status().reason();
      }
      done.name = std::move(name);
      hashed.push_back(std::move(done));
    }
    {
      std::lock_guard lock(mutex_);
      for (HashDone& done : hashed) finished_.hashes.push_back(std::move(done));
      outstanding_ -= hashed.size();
    }
    done_ready_.notify_one();
  }

  std::span<const AreaDirectory> areas_;
  const bool rehash_all_;
  const size_t plan_limit_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable room_;
  std::condition_variable done_ready_;
  std::deque<PlanJob> plans_;
  std::deque<HashJob> hashes_;
  Finished finished_;
  size_t outstanding_ = 0;  // directories and files queued or in hand, not yet finished
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

std::vector<AreaDirectory> BoardDirectories(const DoorConfig& config, const std::vector<AreaRecord>& records,
                                            std::vector<std::string>* problems, bool* complete) {
  *complete = true;
  std::vector<AreaDirectory> areas;
  std::set<std::string> seen;
  auto add = [&](const std::string& area) {
    Result<AreaDirectory> where = ResolveArea(area);
    if (!where.ok()) {
      problems->push_back(where.status().reason());
      *complete = false;
      return;
    }
    if (seen.insert(where->host_dir).second) areas.push_back(std::move(*where));
  };
  // As the door's table holds them: trailing blanks gone, "\" at the end.
  for (const AreaRecord& record : records) add(WithBackslash(TrimRight(record.path)));
  add(config.upload_path);
  return areas;
}

Result<BuildReport> BuildContentIndex(SqliteDb& db, std::span<const AreaDirectory> areas,
                                      const BuildOptions& options) {
  BuildReport report;
  BuildProgress& totals = report.totals;
  totals.area_count = areas.size();
  bool every_directory_read = true;
  std::vector<HashedEntry> pending;
  int64_t last_write_ms = MonotonicMs();
  auto report_progress = [&] {
    if (options.progress) options.progress(totals);
  };

  // Takes what the workers finished; writes the rows once enough waits.
  auto collect = [&](IndexWorkers& workers, int wait_ms, bool force) -> Status {
    Finished finished = workers.Take(wait_ms);
    for (PlanDone& done : finished.plans) {
      const AreaDirectory& where = areas[done.area];
      ++totals.areas_planned;
      totals.area = where.area;
      if (!done.plan.directory_error.ok()) {
        every_directory_read = false;
        report.problems.push_back(done.plan.directory_error.reason());
        continue;
      }
      if (!done.plan.directory_exists) report.notes.push_back(where.area + ": no such directory (" + where.host_dir + ")");
      Result<int64_t> dropped = ApplyPlan(db, where, done.plan);
      if (!dropped.ok()) return dropped.status();
      totals.files += done.plan.files;
      totals.unchanged += done.plan.unchanged;
      totals.dropped += *dropped;
      totals.to_hash += done.to_hash;
      totals.bytes_to_hash += done.bytes_to_hash;
    }
    for (HashDone& done : finished.hashes) {
      HashedEntry entry;
      entry.where = &areas[done.area];
      entry.name = std::move(done.name);
      if (done.failure == HashFailure::kNone) {
        ++totals.hashed;
        totals.bytes_hashed += done.hashed.stamp.size;
        entry.hashed = done.hashed;
      } else if (done.failure == HashFailure::kMissing) {
        ++totals.dropped;
        entry.gone = true;
      } else {
        ++totals.failed;
        report.problems.push_back(std::move(done.problem));
        continue;
      }
      pending.push_back(std::move(entry));
    }
    const int64_t now = MonotonicMs();
    if (!pending.empty() && (force || pending.size() >= kBuildBatchRows || now - last_write_ms >= kBuildBatchMs)) {
      if (Status s = RecordHashed(db, pending); !s.ok()) return s;
      pending.clear();
      last_write_ms = now;
    }
    if (!finished.plans.empty() || !finished.hashes.empty()) report_progress();
    return Status::Ok();
  };

  IndexWorkers workers(options.jobs, areas, options.rehash_all);
  for (size_t i = 0; i < areas.size(); ++i) {
    Result<DirectoryRows> rows = ReadDirectoryRows(db, areas[i]);
    if (!rows.ok()) return rows.status();
    PlanJob job{i, std::move(*rows)};
    while (!workers.Push(job, 50)) {
      if (Status s = collect(workers, 0, false); !s.ok()) return s;
    }
    if (Status s = collect(workers, 0, false); !s.ok()) return s;
  }
  while (!workers.Idle()) {
    if (Status s = collect(workers, 100, false); !s.ok()) return s;
  }
  if (Status s = collect(workers, 0, true); !s.ok()) return s;
  totals.area.clear();

  if (options.prune) {
    if (every_directory_read) {
      Result<int64_t> pruned = DropOtherDirectories(db, areas);
      if (!pruned.ok()) return pruned.status();
      report.pruned = *pruned;
    } else {
      report.pruning_skipped = true;
    }
  }
  report_progress();
  return report;
}

}  // namespace qelmo
