#include <cstdio>

int main() {
    std::fputs("ZUVuviro: the client is not built yet.\n", stderr);
    return 1;
}
