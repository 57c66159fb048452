// The private cupsd's helpers, shared with the printing tests.
#include "../Printing/PrivateCups.cpp"
