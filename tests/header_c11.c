/* The public header as a C11 client sees it. */
#include <stdio.h>

#include "VQManip.h"

int main(void) {
    VQIntObj list;
    int i;
    VQIntObj_Initialize2(&list, 3);
    for (i = 1; i <= 4; ++i) list.AddItem(&list, i * 10);
    if (list.count != 3 || list.FindIndex(&list, 30) != 2 || list.FindIndex(&list, 40) != -1) {
        fprintf(stderr, "integer list misbehaves from C\n");
        return 1;
    }
    VQIntObj_Finish(&list);
    return list.capacity == 0 ? 0 : 1;
}
