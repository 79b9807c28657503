/* The smallest host, in C89: links the library, asks for its version, and
 * reads the status record, with the error texts of the header. A run
 * (Mirvalen) needs the host classes, which are C++: see main.cpp.
 *
 *   cc version.c $(pkg-config --cflags --libs ploverdane) -o version
 *   i686-w64-mingw32-gcc version.c PLOVERDANE.lib -o version.exe
 *   cl version.c PLOVERDANE.lib   (the .lib made by lib /def:PLOVERDANE.def) */
#include <ploverdane.h>
#include <stdio.h>

int main(void)
{
    LastErrorInfo info;
    const unsigned version = MirvalenGetVersion();
    printf("Ploverdane %u.%u\n", version & 0xFFu, version >> 8);
    MirvalenGetLastErrorInfo(&info);
    printf("Last error: %s (%s)\n", PloverdaneErrorName(info.errorCode), PloverdaneErrorMeaning(info.errorCode));
    return 0;
}
