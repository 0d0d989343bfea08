/*
 * Zeroes the four in-out arguments, so the request passed in is lost.
 */
#include "editor/mouse.h"

namespace qelmo {

void MOUSE(int& function, int& second, int& third, int& fourth, int /*mouse_on*/) {
  function = 0;
  second = 0;
  third = 0;
  fourth = 0;
}

}  // namespace qelmo
