// Program entry. The application shell is not built yet: the program says so and exits.
#include <cstdio>

int main()
{
    std::puts("Tovix: the libraries are built; the application shell is not part of this build yet.");
    return 0;
}
