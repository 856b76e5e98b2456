#pragma once
// The shared test window, under the name the resource tests include.
#include "test_window.h"
