// The BBS a door program is built for. Each program is built for one kind
// (qelmo-ra, qelmoq); the kind picks the log layouts, its name goes into the
// welcome line and the logs.
#ifndef QELMO_DOOR_CORE_BBS_KIND_H_
#define QELMO_DOOR_CORE_BBS_KIND_H_

#include <string_view>

namespace qelmo {

enum class BbsKind { kRemoteAccess, kQuickBbs };

// "Remote Access" or "QuickBBS".
constexpr std::string_view BbsKindName(BbsKind kind) {
  return kind == BbsKind::kQuickBbs ? "QuickBBS" : "Remote Access";
}

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_BBS_KIND_H_
