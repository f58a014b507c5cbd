#pragma once
/*
 * Types shared by every call of the diagnostic runtime Dorvex (library Zentel).
 *
 * Calling rules: plain C calls. Texts are narrow, in the ANSI code page
 * (Windows-1252). Handles are 32-bit ids from the runtime's tables; 0 means none.
 * Texts that the runtime allocates for the caller are given back with DorvexFree;
 * every other text or block the runtime hands out stays the runtime's and lives
 * as long as the object it belongs to.
 */
#include <stdarg.h>
#include <stdint.h>

#if defined(__GNUC__)
#define DORVEX_API __attribute__((visibility("default")))
#else
#define DORVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DorvexHandle;       /* card, resource, channel, ECU, varcoding, ... */
typedef uint32_t DorvexErrorHandle;  /* an error store: global, one per channel, one per varcoding */

/*
 * Runtime lists: the list value points to a header whose first field is the first
 * node; every node begins with the link to its successor. The last node of a list
 * has no successor: it closes the list and carries nothing, so a walk visits a
 * node only while node->next is set. Concrete nodes begin with a DorvexListNode,
 * so a DorvexListNode* may be cast to the node type of the list.
 */
typedef struct DorvexListNode {
    struct DorvexListNode* next;
} DorvexListNode;

typedef struct DorvexList {
    DorvexListNode* first;
} DorvexList;

/* Node of the card list (RMLockCardList). */
typedef struct DorvexCardNode {
    DorvexListNode link;
    DorvexHandle card;            /* the card handle for the RM/SI card functions */
} DorvexCardNode;

/* Node of a variant list (DIListVariants). */
typedef struct DorvexVariantNode {
    DorvexListNode link;
    uint32_t index;
    const char* name;             /* the variant's name */
} DorvexVariantNode;

/* Node of the interface list handed to the construction callback of DorvexComConstruct.
   Change it only through the DorvexNodeSet... calls. */
typedef struct DorvexInterfaceNode {
    DorvexListNode link;
    uint32_t cardId;
    char firmwareName[32];
    int32_t loadMode;
    int32_t resetMode;
    int32_t enabled;
} DorvexInterfaceNode;

typedef void (*DorvexNodeCallback)(DorvexInterfaceNode* first);

/* The runtime's fatal error: called inside the running call; the caller may throw from it. */
typedef void (*DorvexFatalErrorCallback)(int32_t first, int32_t second, const char* text,
                                         const char* file, int32_t line);

/* Debug text: a printf format and its arguments. */
typedef void (*DorvexDebugCallback)(const char* format, va_list args);
typedef void (*DorvexChannelDebugCallback)(int32_t channel, const char* format, va_list args);

/* First argument of DorvexConstruct; DORVEX_CONSTRUCT_RECORD_INIT is the only accepted content. */
typedef struct DorvexConstructRecord {
    char magic[8];
    uint32_t version;
    uint32_t reserved;
} DorvexConstructRecord;
#define DORVEX_CONSTRUCT_RECORD_INIT { { 'D', 'V', 'X', 'R', 'E', 'C', '0', '1' }, 1u, 0u }

/* Buffer size that CNVersionNumberToVersionString needs at least. */
#define DORVEX_VERSION_TEXT_SIZE 32

/* Request record of a raw diagnostic request (CCCachedSendCollectionMessage). */
typedef struct RuntimeRequest {
    uint16_t length;
    uint16_t length2;             /* the length again */
    uint16_t reserved0;
    uint8_t kind;                 /* 'D' */
    uint8_t unused;
    uint8_t mode;
    uint8_t reserved1;
    uint16_t reserved2;
    const uint8_t* data;
} RuntimeRequest;

/* One response message (CCCollectMessage). */
typedef struct RuntimeMessage {
    uint16_t length;              /* bytes at data */
    uint16_t reserved0;
    uint16_t payloadStart;        /* where the payload begins; each reader's rule says how it counts */
    uint16_t reserved1;
    uint8_t kind;                 /* 'C' complete, 'D' data, 'L' last, 'R' refused */
    uint8_t reserved2;
    const uint8_t* data;
} RuntimeMessage;

/* ECU identification block (DMReadECUIDBlock); a field counts only when its flag is set. */
#define PBC_VALID_DIAGVERSION      0x00000008u
#define PBC_VALID_SWVERSIONNUMBER  0x00000040u
#define PBC_VALID_MANUFACTURINGYEAR 0x00004000u
#define PBC_VALID_MANUFACTURINGWEEK 0x00008000u
#define PBC_VALID_QZNUMBER         0x00020000u
#define PBC_VALID_SHORTIDCAN       0x00400000u

typedef struct DorvexECUIDBlock {
    uint32_t validity;
    uint16_t PBC_DiagVersion;
    uint16_t PBC_SWVersionNumber;
    uint8_t PBC_ManufacturingYear;
    uint8_t PBC_ManufacturingWeek;
    char PBC_ShortIDCAN[3];
    const char* PBC_QZNumber;
} DorvexECUIDBlock;

/* A CAN frame of bus monitoring (MONGetCANMonitoringData); the list closes with an empty frame. */
typedef struct DorvexCanFrame {
    DorvexListNode link;
    uint32_t timeStamp;
    uint32_t identifier;
    uint8_t length;
    uint8_t data[8];
} DorvexCanFrame;

/* A K-line event record (MONLowLevelReadKLineMonitoring), 8 bytes. */
typedef struct DorvexKLineEvent {
    uint16_t value;
    uint8_t firstCode;
    uint8_t secondCode;
    uint32_t timeStamp;
} DorvexKLineEvent;

/* Error numbers of the runtime. Global errors 1000-1999, channel errors 2000-2999,
   varcoding errors 3000-3999. */
#define DORVEX_E_NOT_SUPPORTED        1000
#define DORVEX_E_NOT_CONSTRUCTED      1001
#define DORVEX_E_ALREADY_CONSTRUCTED  1002
#define DORVEX_E_COM_NOT_CONSTRUCTED  1003
#define DORVEX_E_COM_CONSTRUCTED      1004
#define DORVEX_E_CONSTRUCT_RECORD     1005
#define DORVEX_E_DESCRIPTION          1006
#define DORVEX_E_DRIVER_FILE          1007
#define DORVEX_E_DRIVER_VALUE         1008
#define DORVEX_E_NO_CABLE             1009
#define DORVEX_E_INVALID_HANDLE       1010
#define DORVEX_E_NOT_LOCKED           1011
#define DORVEX_E_UNKNOWN_ECU          1012
#define DORVEX_E_INDEX                1013
#define DORVEX_E_RESOURCE_BUSY        1014
#define DORVEX_E_NO_FREE_CHANNEL      1015
#define DORVEX_E_ARGUMENT             1016
#define DORVEX_E_DRIVER_CODE          1017
#define DORVEX_E_FATAL                1018
#define DORVEX_E_STATE_FILE           1019   /* a simulated ECU cannot keep its state file */
#define DORVEX_E_PARAM_TYPE           1020   /* the parameter is of another type */
#define DORVEX_E_NOT_RUN              1021   /* the diagnostic service has not run yet */
#define DORVEX_E_UNKNOWN_FILE         1022   /* no such description file is loaded */
#define DORVEX_E_FILE_LOADED          1023   /* the description file is loaded already */
#define DORVEX_E_SEQUENCE             1024   /* a collection call out of order */
#define DORVEX_E_INIT_TYPE            2009   /* the ECU refuses this CP_INITTYPE */
#define DORVEX_E_NO_ANSWER            2010   /* the ECU does not answer */
#define DORVEX_E_UNKNOWN_COMPARAM     2020
#define DORVEX_E_NOT_INITIALISED      2030
#define DORVEX_E_UNKNOWN_VARIANT      2031
#define DORVEX_E_UNKNOWN_SERVICE      2040   /* the ECU description has no such diagnostic service */
#define DORVEX_E_NO_FLASHWARE         2050   /* no flash-ware file is added to the channel */
#define DORVEX_E_NOT_FLASHING         2051   /* the channel is not in flash mode */
#define DORVEX_E_UNKNOWN_FLASHKEY     2052   /* no meaning of the flash-ware has the flash key */
#define DORVEX_E_NO_MEANING           2053   /* the flash coding has no meaning to flash */
#define DORVEX_E_VARCODING            3000

#ifdef __cplusplus
}
#endif
