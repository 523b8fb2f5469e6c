/* vqclient: a plain C program using the installed VQManip library. */
#include <stdio.h>

#include "VQManip.h"

int main(void) {
    VQIntObj ids;
    int i;

    VQIntObj_Initialize2(&ids, 10);
    for (i = 0; i < 5; ++i) ids.AddItem(&ids, 100 + i * i);
    printf("list: %d of %d entries, 116 at index %d\n", ids.count, ids.capacity,
           ids.FindIndex(&ids, 116));
    VQIntObj_Finish(&ids);
    return 0;
}
