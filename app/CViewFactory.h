// The twenty views of the main window, in the order the application creates them, with their
// ids, creation rectangles, titles and start-up states. All of them are made at start, whatever
// the first mode shows, and live until the application ends. A view class joins the program with
// one entry: its creator in this table (app/CViewFactory.cpp). A view without a creator is not
// made: its place in the layout stays empty and the layout, the view modes and the shut-down
// skip it.
#pragma once

#include "platform/Windows.h"

#include <cstdint>

class CApplicationBase;
class UControl;

// Makes the view and runs its class's own set-up (own title bar, post-creation step).
// mainWindow is for the views whose constructor takes a parent window.
using ViewCreator = UControl* (*)(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                                  int32_t width, int32_t height);

struct ViewSpec {
    enum class Title { None, Bar, Own };
    static constexpr int32_t kScreenWidth = -1;   // width: the screen's

    int32_t id;
    const char* className;
    int32_t x, y, width, height;
    bool busListener;
    int32_t title;             // UI text, 0 for none
    Title titleBar;            // Bar: the common title bar; Own: the view's creator shows its own
    const char* shrunkPref;    // preference that starts it shrunk, or null
    bool shownAtOnce;          // shown and painted at once instead of invalidated
    ViewCreator create;        // makes the view; every row has one
};

class CViewFactory
{
public:
    static constexpr int32_t kViewCount = 20;
    static const ViewSpec* Specs();
    static const ViewSpec* Find(int32_t id);
};
