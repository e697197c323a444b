// Resource ids shared by the resource script and the program.
#pragma once

#define IDI_BOXFERRY 1
