// The catalogue tests' fixture (a fresh catalogue in a temporary folder), shared by the view tests.
#include "catalogue/support/CatalogFixture.cpp"
