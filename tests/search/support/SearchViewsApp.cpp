// The view tests' application object (globals, main window, scratch catalogue), shared with
// the search views' tests.
#include "views/support/ViewsTestApp.cpp"
