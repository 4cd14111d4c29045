#include "lifecycle.h"

extern "C" {
constinit struct ImportTable ImportTable = {
    .entries = {
        {.import_id = import_id_panel_services, .import_data = nullptr},
        {.import_id = import_id_end, .import_data = nullptr},
    },
};
}

void __stdcall module_init() {}
void __stdcall module_deinit() {}

// The loader's notifications: nothing to set up or tear down.
extern "C" int __stdcall DllMain(void*, uint32_t, void*)
{
    return 1;
}
