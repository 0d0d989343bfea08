// MOUSE: the editor's one way to a mouse service. With mouse_on == 1 it
// would call the service with (function, second, third, fourth) and hand its
// four results back in them; this platform offers the editor no mouse
// service, so every call returns zeros (no buttons, pointer at 0,0) exactly
// as with the mouse off. Functions: 1 show pointer, 2 hide pointer,
// 3 position and buttons, 6 button-release data.
//
// Nothing calls it: the editor never switches the mouse on, so POPUPMNU and
// GETFIELD read the keyboard alone. A build with a mouse would start here.
#ifndef QELMO_EDITOR_MOUSE_H_
#define QELMO_EDITOR_MOUSE_H_

namespace qelmo {

void MOUSE(int& function, int& second, int& third, int& fourth, int mouse_on);

}  // namespace qelmo

#endif  // QELMO_EDITOR_MOUSE_H_
