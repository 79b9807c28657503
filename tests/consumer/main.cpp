// A host built outside the tree: the SDK header and the library only.
#include <ploverdane.h>

#include <cstdio>

int main()
{
    const uint16_t version = MirvalenGetVersion();
    LastErrorInfo info;
    if (MirvalenGetLastErrorInfo(&info) != 0 || version != PLOVERDANE_VERSION) return 1;
    std::printf("Ploverdane %d.%02d, %s\n", version & 0xFF, version >> 8, PloverdaneErrorName(ERR_SIZE_MISMATCH));
    return 0;
}
