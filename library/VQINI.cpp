// INI-bound settings object: the exported set-up and release functions.
#include "VQINI_InnerFunc.hpp"

extern "C" {

int VQINI_Initialize(VQINI *obj, void (*before_open)(void), void (*after_apply)(void),
                     const char *file_name, const char *fallback_file_name) noexcept {
    obj->capacity = 0;
    obj->count = 0;
    obj->handle = nullptr;
    // A path that does not fit stays empty: a save to it fails rather than
    // land in a file named after a cut-off directory.
    obj->ini_path[0] = obj->fallback_ini_path[0] = '\0';
    bool paths = GetProjectDir(obj->project_dir) == 0;
    if (paths) {
        paths = MakePathname(obj->project_dir, file_name ? file_name : "", obj->ini_path) == 0;
        paths = MakePathname(obj->project_dir, fallback_file_name ? fallback_file_name : "",
                             obj->fallback_ini_path) == 0 && paths;
    }
    obj->Init = VQINI_InnerFunc_Init;
    obj->Finish = VQINI_InnerFunc_Finish;
    obj->Reset = VQINI_InnerFunc_Reset;
    obj->ApplyCtrl = VQINI_InnerFunc_ApplyCtrl;
    obj->SaveINI = VQINI_InnerFunc_SaveINI;
    obj->OpenINI = VQINI_InnerFunc_OpenINI;
    obj->CopyItem = VQINI_InnerFunc_CopyItem;
    obj->SwapItem = VQINI_InnerFunc_SwapItem;
    obj->DeleteItem = VQINI_InnerFunc_DeleteItem;
    obj->AddItem = VQINI_InnerFunc_AddItem;
    obj->AddItemString = VQINI_InnerFunc_AddItemString;
    obj->AddItemInt = VQINI_InnerFunc_AddItemInt;
    obj->AddItemDouble = VQINI_InnerFunc_AddItemDouble;
    obj->AddItemBoolean = VQINI_InnerFunc_AddItemBoolean;
    obj->Copy = VQINI_InnerFunc_Copy;
    obj->GeneralProc = VQINI_InnerFunc_GeneralProc;
    obj->before_open = before_open;
    obj->after_apply = after_apply;
    return paths ? 1 : 0;
}

int VQINI_Finish(VQINI *obj) noexcept {
    obj->Finish(obj);
    return 1;
}

}  // extern "C"
