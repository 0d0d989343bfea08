// Which files of an area can ever be offered to a caller.
//
// An area directory holds more than the sysop's files: the door's own list
// and its copy ("FILES.BBS", "FILES.BAK"), the lock and temporary files of
// its list rewrites (".qelmo.lck", ".qelmo-tmp.*", every dot-file), the
// working files it writes where an area shares a directory with the BBS
// ("DL.LST", "DL.BAT", "S.BAT", "TEMP.LST", "Download.log", "Uploads.log",
// "error.qx", "EXITINFO.BBS", "DORINFOn.DEF", "desc.qx"), and the files the upload
// check has quarantined: NAME.EXT.VIR and NAME.EXT.V01 to .V99 (whatever
// comes before the last extension). None of these is ever offered, found,
// tagged, listed with a size or counted: not by name, not by wildcard, not
// by the name search, the new-files list or the browser. Every other file in
// an area, listed or not, stays downloadable by name. Case never matters;
// trailing blanks (the 12-column name field) are ignored.
//
// The quarantine rule is by the last extension alone, so an ordinary file
// that happens to end in ".V01" is held back too: a quarantined file must
// never go out, and its original name is not always there to tell.
#ifndef QELMO_DOOR_LIBRARY_CATALOGUE_OFFERED_FILES_H_
#define QELMO_DOOR_LIBRARY_CATALOGUE_OFFERED_FILES_H_

#include <string_view>

namespace qelmo {

bool IsNeverOffered(std::string_view name);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_CATALOGUE_OFFERED_FILES_H_
