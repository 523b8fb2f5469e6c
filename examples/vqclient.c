/*
 * vqclient: a plain C program using the installed VQManip library.
 *
 *   vqclient SETTINGS-FILE
 *
 * Binds three settings to variables, saves them to SETTINGS-FILE and reads
 * them back; tidies a text; turns a number into a base-560 syllable
 * numeral and back; formats a date-time record. Prints what it finds (CP949
 * bytes for the Korean texts) and ends with 0 when everything agreed.
 */
#include <stdio.h>
#include <string.h>

#include "VQManip.h"

int main(int argc, char **argv) {
    VQINI ini;
    int port = 0, verbose = 0;
    double limit = 0.0;
    char text[128];
    char numeral[16];
    unsigned int back = 0;
    VQ_DATETIME when;
    char stamp[VQ_DATETIME_TEXT_SIZE];
    int ok = 1;

    if (argc != 2) {
        fprintf(stderr, "usage: vqclient SETTINGS-FILE\n");
        return 2;
    }

    /* Settings bound to variables, through the object's slots. */
    VQINI_Initialize(&ini, NULL, NULL, "vqclient.ini", "vqclient-default.ini");
    ini.Init(&ini, 8);
    ini.AddItemInt(&ini, &port, "Serial", "Port", VQINI_TYPE_INT, 3, 0, 0);
    ini.AddItemDouble(&ini, &limit, "Serial", "TimeLimit", VQINI_TYPE_DOUBLE, 2.5, 0, 0);
    ini.AddItemBoolean(&ini, &verbose, "Log", "Verbose", VQINI_TYPE_BOOLEAN, 1, 0, 0);
    if (!ini.SaveINI(&ini, argv[1])) {
        fprintf(stderr, "vqclient: cannot write %s\n", argv[1]);
        return 1;
    }
    port = 0;
    limit = 0.0;
    verbose = 0;
    ok &= ini.OpenINI(&ini, argv[1]);
    ok &= port == 3 && limit == 2.5 && verbose == 1;
    printf("settings: port %d, time limit %g s, verbose %d\n", port, limit, verbose);
    VQINI_Finish(&ini);

    /* Strings. */
    VQ_Trim("   node   field \t ", text);
    VQ_Limit_ContWS(text, text, 1);
    printf("text: [%s]\n", text);
    ok &= strcmp(text, "node field") == 0;

    /* Base-560 numerals. */
    VQSys560_ui_to_String(123456789u, numeral);
    VQSys560_String_to_ui(numeral, &back);
    printf("base-560: 123456789 -> %u bytes -> %u\n", (unsigned)strlen(numeral), back);
    ok &= back == 123456789u;

    /* Date-time records. */
    VQ_DATETIME_GetUTC(&when, (time_t)1704445623); /* 2024-01-05 09:07:03 UTC */
    VQ_DATETIME_Generate_String(&when, stamp, 20);
    printf("date-time: %s\n", stamp);
    ok &= strcmp(stamp, "2024-01-05 09:07:03") == 0;

    return ok ? 0 : 1;
}
