#include <cstdio>

int main() {
    std::fputs("DODarova: the server is not built yet.\n", stderr);
    return 1;
}
