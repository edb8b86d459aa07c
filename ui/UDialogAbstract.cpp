/*
 * Passes construction on to the base dialog; teardown adds nothing.
 */
#include "ui/UDialogAbstract.h"

UDialogAbstract::UDialogAbstract(HINSTANCE instance, HWND parent) : UDialog(instance, parent) {}

UDialogAbstract::~UDialogAbstract() = default;
