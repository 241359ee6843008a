#include <pictavo/pictavo.h>

#include <cstdio>

int main()
{
    using PictavoIface::Pictavo;
    if (!Pictavo::initializeExiv2())
        return 1;
    Pictavo container;
    const bool ok = container.isEmpty() && Pictavo::version() == QLatin1String("5.0.0");
    std::printf("pictavo %s on engine %s\n", qPrintable(Pictavo::version()),
                qPrintable(Pictavo::Exiv2Version()));
    Pictavo::cleanupExiv2();
    return ok ? 0 : 2;
}
