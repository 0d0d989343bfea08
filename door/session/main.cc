// qelmo-ra / qelmoq: the door program. Built twice from this file with
// QELMO_BBS_KIND_NAME and QELMO_EXIT_INFO_LENGTH set by the build.
int main() { return 0; }
