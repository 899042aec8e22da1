// vanta-gateway entry point.
#include <cstdio>
int main() { std::puts("vanta-gateway: not built yet"); return 1; }
