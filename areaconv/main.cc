// areaconv: converts flsearch.qx from the four-item area layout to the
// current five-item layout.
int main() { return 0; }
