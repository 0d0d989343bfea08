// The editor's key codes: a key that produces a character has its CP437 code
// (1-255); an extended key has the negative of its PC scan code (F10 is -68).
// The console turns the terminal's input into these codes.
#ifndef QELMO_EDITOR_EDITOR_KEYS_H_
#define QELMO_EDITOR_EDITOR_KEYS_H_

namespace qelmo::key {

inline constexpr int kCtrlA = 1;
inline constexpr int kCtrlG = 7;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kCtrlEnter = 10;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kCtrlBackspace = 127;

inline constexpr int kShiftTab = -15;
inline constexpr int kHome = -71;
inline constexpr int kUp = -72;
inline constexpr int kPgUp = -73;
inline constexpr int kLeft = -75;
inline constexpr int kRight = -77;
inline constexpr int kEnd = -79;
inline constexpr int kDown = -80;
inline constexpr int kPgDn = -81;
inline constexpr int kIns = -82;
inline constexpr int kDel = -83;
inline constexpr int kCtrlEnd = -117;
inline constexpr int kCtrlHome = -119;
inline constexpr int kF11 = -133;
inline constexpr int kF12 = -134;

// n = 1..10.
constexpr int F(int n) { return -(58 + n); }
constexpr int ShiftF(int n) { return -(83 + n); }
constexpr int CtrlF(int n) { return -(93 + n); }
constexpr int AltF(int n) { return -(103 + n); }

}  // namespace qelmo::key

#endif  // QELMO_EDITOR_EDITOR_KEYS_H_
