/*
 * adapters.h - the machine's network adapters.
 *
 * An adapter is a network interface with a hardware address: the loopback
 * interface and interfaces without an address (or with an all-zero one)
 * are not listed. The list follows the system's interface order (interface
 * index). Nothing here keeps state between calls.
 */
#ifndef VQ_ADAPTERS_H
#define VQ_ADAPTERS_H

#include "rte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of GetAdaptersInfo. */
enum {
    ADAPTERS_NoError = 0,
    ADAPTERS_NotSupported = 50,      /* the system's list cannot be read */
    ADAPTERS_InvalidParameter = 87,  /* size is NULL */
    ADAPTERS_BufferOverflow = 111,   /* *size now holds the bytes needed */
    ADAPTERS_NoData = 232            /* the machine has no adapter */
};

#define ADAPTER_NAME_LEN 16      /* interface name and its NUL */
#define ADAPTER_ADDRESS_LEN 8    /* room for a hardware address */
#define ADAPTER_IP_TEXT_LEN 16   /* dotted IPv4 address and its NUL */

typedef struct AdapterInfo AdapterInfo;
struct AdapterInfo {
    AdapterInfo *next;                      /* NULL on the last record */
    unsigned int index;                     /* the system's interface index */
    char name[ADAPTER_NAME_LEN];            /* "eth0" */
    unsigned int addressLength;             /* bytes used in address */
    unsigned char address[ADAPTER_ADDRESS_LEN];
    char ipAddress[ADAPTER_IP_TEXT_LEN];    /* first IPv4 address, "0.0.0.0" if none */
    char ipMask[ADAPTER_IP_TEXT_LEN];       /* its mask, "0.0.0.0" if none */
};

/*
 * Fills the buffer at info (*size bytes) with a linked list of the
 * machine's adapters, first record at info, and returns ADAPTERS_NoError.
 * When info is NULL or *size is too small, *size is set to the bytes needed
 * and ADAPTERS_BufferOverflow returned; ask with *size 0 first, then call
 * again with a buffer of that size (adapters may come or go between the
 * two calls: a second overflow says so).
 */
RTE_API unsigned long GetAdaptersInfo(AdapterInfo *info, unsigned long *size) RTE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
