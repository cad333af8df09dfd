/*
** Database access library: the calls through which the report library reads
** one configuration database image, and the calls with which an application
** loads an image file ("kds-image" format) into memory.
**
** Arguments travel widened to 32 bits; only their low bits count (16 bits for
** table ids and indices, 8 bits for slots, ports and subports). An index of
** 0xFFFF means "no index". Every record is 104 bytes: a caller's record buffer
** must hold at least KDS_RECORD_SIZE bytes.
**
** Threads: every call may run on several threads at once. Loads and frees of
** different images never interfere; reads (db_rddtb and the other db_ calls
** except db_wrdtb) of one image may run on several threads at once as long as
** no thread writes that image (db_wrdtb) or has its read log on, since both
** change the image.
*/
#ifndef KDS_DB_H
#define KDS_DB_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(KDS_DB_BUILD)
#define KDS_DB_API __declspec(dllexport)
#else
#define KDS_DB_API __declspec(dllimport)
#endif
#else
#define KDS_DB_API __attribute__((visibility("default")))
#endif

#define KDS_RECORD_SIZE 104
#define KDS_NO_INDEX    0xFFFFu
#define KDS_KEYED_MARK  0xFFFDu

#ifdef __cplusplus
extern "C" {
#endif

/* An image held in memory; opaque to every caller. */
typedef struct kds_image kds_image;

/* Selects the image that every later call of the calling thread reads; a
** null pointer selects no image (every read fails). Each thread has a
** selection of its own (none at first). Returns 1. */
KDS_DB_API int set_db_ptr(const void *image);

/* Reads entry (index1, index2) of a table into record (104 bytes). Returns 0
** when there is no such entry (record untouched), else the entry's result. */
KDS_DB_API uint32_t db_rddtb(uint32_t table_id, uint32_t index1, uint32_t index2, void *record);

/* A keyed table (83, 238) is read by key: without indices, the key in word 0
** of the caller's record and KDS_KEYED_MARK in word 1. kds_keyed_record
** writes the two words (little-endian); kds_read_keyed also reads. */
static inline void kds_keyed_record(void *record, uint16_t key) {
  unsigned char *r = (unsigned char *)record;
  r[0] = (unsigned char)(key & 0xFF);
  r[1] = (unsigned char)(key >> 8);
  r[2] = (unsigned char)(KDS_KEYED_MARK & 0xFF);
  r[3] = (unsigned char)(KDS_KEYED_MARK >> 8);
}
static inline uint32_t kds_read_keyed(uint32_t table_id, uint16_t key, void *record) {
  kds_keyed_record(record, key);
  return db_rddtb(table_id, KDS_NO_INDEX, KDS_NO_INDEX, record);
}

/* Writes a 104-byte record at (index1, index2) of a plain (not keyed) table of
** the selected image, creating the entry if needed. Returns 1, or 0 when no
** image is selected or the table is keyed. */
KDS_DB_API uint32_t db_wrdtb(uint32_t table_id, uint32_t index1, uint32_t index2,
                             const void *record);

KDS_DB_API uint32_t db_rddtb_country_code(void);
KDS_DB_API uint32_t db_rddtb_device_typ(uint32_t device);
KDS_DB_API uint32_t db_calc_phy_to_log_port(uint32_t slot, uint32_t port, uint32_t subport,
                                            void *record);
KDS_DB_API uint32_t db_calc_slot_relport_phyport(uint32_t slot, uint32_t relport, void *record);

/* Loads a kds-image file. On failure returns null and writes a one-line
** message naming the file, the JSON path and what is wrong into error_text
** (always zero-terminated when error_size > 0). */
KDS_DB_API kds_image *kds_image_load(const char *path, char *error_text, size_t error_size);

/* The same for a document already in memory; name is used in messages. */
KDS_DB_API kds_image *kds_image_parse(const char *json, size_t length, const char *name,
                                      char *error_text, size_t error_size);

/* The same for a document followed by a 0 byte (json[length] == 0, not
** counted in length): it is read where it lies instead of copied first, so
** it must stay unchanged until the call returns. Without the 0 byte this is
** kds_image_parse. */
KDS_DB_API kds_image *kds_image_parse_terminated(const char *json, size_t length, const char *name,
                                                 char *error_text, size_t error_size);

/* Frees an image (null is allowed). If it is the calling thread's selected
** image, that thread selects no image afterwards. An image must not be freed
** while another thread reads it or still has it selected. */
KDS_DB_API void kds_image_free(kds_image *image);

/*
** Read log: an image can note what the reads of it ask for, so that a tool can
** tell which entries of an image file no report reads. It is off by default
** and then costs one test per call.
*/

/* on = 1 starts a fresh log on the image (what was noted before is dropped);
** on = 0 stops it and drops what it held. Returns 1, or 0 for a null image or
** when memory for the log cannot be had. */
KDS_DB_API int kds_image_log_reads(kds_image *image, int on);

/* 1 when a db_rddtb of the logged image asked for the table (whether or not
** an entry was found), else 0 (also when the log is off). */
KDS_DB_API int kds_image_table_asked(const kds_image *image, uint32_t table_id);

/* What an image holds, one item per table entry, port answer and device. */
enum {
  KDS_ITEM_ENTRY = 0,         /* table entry at (a, b) = (index 1, index 2) */
  KDS_ITEM_KEYED_ENTRY = 1,   /* keyed table entry, key a */
  KDS_ITEM_LOGICAL_PORT = 2,  /* logical_ports answer for slot a, port b, subport c */
  KDS_ITEM_PHYSICAL_PORT = 3, /* physical_ports answer for slot a, port b */
  KDS_ITEM_DEVICE = 4         /* device_types: device a */
};

typedef struct kds_image_item {
  uint32_t kind;     /* KDS_ITEM_... */
  uint32_t table;    /* table id of an entry, else 0 */
  uint32_t position; /* place of an entry in its table's list, from 0, else 0 */
  uint32_t a, b, c;  /* the address, as the kind says; unused parts 0 */
  uint32_t read;     /* 1 when a read of the logged image found it (or asked
                     ** for the device), else 0 */
} kds_image_item;

/* Calls visit(context, item) for every item of the image, in the order of
** kds_image_items, until visit returns 0. Needs 4 bytes of memory per entry,
** all taken before the first call. Returns 1; 0 (having visited nothing) for
** a null image, when memory could not be had, or when the read log lost a
** note for want of memory (its items could not tell what was read). */
KDS_DB_API int kds_image_each_item(const kds_image *image,
                                   int (*visit)(void *context, const kds_image_item *item),
                                   void *context);

/* Writes up to max items of the image into items (table entries by table id
** and place, then logical ports, physical ports and devices, each by address)
** and returns how many there are in all; items may be null when max is 0. */
KDS_DB_API size_t kds_image_items(const kds_image *image, kds_image_item *items, size_t max);

#ifdef __cplusplus
}
#endif

#endif
