// Fatal-error header of the spline routines.
#include "app/splines/splinediagnostics.h"

#include <iostream>

std::ostream& splineFatalError(const char* routine)
{
    std::cout << "\n" << routine << " - Fatal error!\n";
    return std::cout;
}
