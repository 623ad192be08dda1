/*
 * The Kestrawl analog-input card on the ISA bus: 48 inputs, one 12-bit
 * converter behind a range amplifier, four byte-wide registers at a base.
 *
 *   +0 read   the first data byte: the word's low byte, or its high byte on
 *             a card that puts its bytes the other way round
 *   +1 read   the second data byte
 *   +1 write  starts a conversion of the selected input on the selected
 *             range (the value written does not matter); its word stands in
 *             the data registers once the conversion time has passed, and
 *             until then they hold the word before it
 *   +2 write  selects the input, 0 to 47 (the low 8 bits of the bus)
 *   +3 write  selects the range, codes 0 to 8; a code the card does not
 *             have leaves the range in force
 *   +2, +3    read nothing: the bus floats high (FF)
 *
 * The word is the 12-bit code left-justified: code << 4, the low four bits
 * zero (or the input's number, on a card that tags its words). A bipolar
 * range codes in offset binary (000 its low end, 800 is 0 V), a unipolar one
 * in straight binary; an input at or beyond a range's end reads that end's
 * code, and an input the multiplexer does not have reads like an open one,
 * at full scale.
 *
 * Properties:
 *   iobase=0x200          where the four registers stand
 *   inputs=V0,,V1,,...    the 48 inputs in volts (",," on QEMU's command
 *                         line), or
 *   inputs-file=PATH      a file of them, one channel a line in channel
 *                         order ('#' starts a comment); without either,
 *                         every input is at 0 V
 *   conversion-ns=800000  how long a conversion takes
 *   byte-order=manual     or "swapped": +0 holds the high byte
 *   stuck-high=MASK       data lines that always read 1: bits 0-7 are the
 *   stuck-low=MASK        lines of +0, 8-15 those of +1 (or always read 0)
 *   dead=LIST             open inputs, as "12" or "3,,30-31": full scale
 *   channel-tag=off       on: the word's low four bits carry the input
 *   flaky-channel=-1      an input with a loose contact: open on one of its
 *   flaky-every=0         conversions in flaky-every (the last of each run)
 *   power-up-range=0      the range code in force at power-up and reset
 *   log=PATH              a file the card writes a line to for every access
 *                         a card would not expect of a program that follows
 *                         its protocol (a start value other than 0, a second
 *                         start before a read, +1 read before +0, a data
 *                         read before the conversion ended, a write to +0,
 *                         a read of +2 or +3), and "shortest start-to-read
 *                         N ns" each time the time from a start to its
 *                         first data read is the shortest yet
 *
 * Copyright (c) 2026 the kestrawl-diag developers
 *
 * SPDX-License-Identifier: MIT
 *
 * Permission is hereby granted, free of charge, to any person obtaining a copy
 * of this software and associated documentation files (the "Software"), to
 * deal in the Software without restriction, including without limitation the
 * rights to use, copy, modify, merge, publish, distribute, sublicense, and/or
 * sell copies of the Software, and to permit persons to whom the Software is
 * furnished to do so, subject to the following conditions:
 *
 * The above copyright notice and this permission notice shall be included in
 * all copies or substantial portions of the Software.
 *
 * THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
 * IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
 * FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
 * AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
 * LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING
 * FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS
 * IN THE SOFTWARE.
 */

#include "qemu/osdep.h"
#include "hw/isa/isa.h"
#include "hw/qdev-properties.h"
#include "qapi/error.h"
#include "qemu/module.h"
#include "qemu/timer.h"
#include "qom/object.h"

#define TYPE_KESTRAWL_CARD "kestrawl-card"
OBJECT_DECLARE_SIMPLE_TYPE(KestrawlCardState, KESTRAWL_CARD)

#define KESTRAWL_CHANNELS 48
#define KESTRAWL_FULL_SCALE 0x0FFF
#define KESTRAWL_CODES 4096

/* A range as the converter sees it: the input volts that give code 000 and the
 * span of the 4096 codes, in microvolts, after the range's amplifier. */
typedef struct KestrawlRange {
    int64_t low_uv;
    int64_t span_uv;
} KestrawlRange;

static const KestrawlRange kestrawl_ranges[] = {
    { -5000000, 10000000 },  /* 0: ±5V */
    { 0, 10000000 },         /* 1: 0-10V */
    { -2500000, 5000000 },   /* 2: ±2.5V */
    { 0, 5000000 },          /* 3: 0-5V */
    { -1250000, 2500000 },   /* 4: ±1.25V */
    { 0, 2500000 },          /* 5: 0-2.5V */
    { -625000, 1250000 },    /* 6: ±0.625V */
    { 0, 1250000 },          /* 7: 0-1.25V */
    { -10000000, 20000000 }, /* 8: ±10V */
};

struct KestrawlCardState {
    ISADevice parent_obj;
    MemoryRegion io;

    /* Properties */
    uint32_t iobase;
    char *inputs;
    char *inputs_file;
    uint32_t conversion_ns;
    char *byte_order;
    uint16_t stuck_high;
    uint16_t stuck_low;
    char *dead;
    bool channel_tag;
    int32_t flaky_channel;
    uint32_t flaky_every;
    uint32_t power_up_range;
    char *log_path;

    /* Set up at realize */
    FILE *log;
    int64_t input_uv[KESTRAWL_CHANNELS];
    uint64_t dead_mask;
    bool swapped;

    /* The registers and the converter */
    uint8_t channel;
    uint8_t range;
    uint16_t word;        /* the data registers' word */
    uint16_t next_word;   /* the word of the conversion under way */
    int64_t done_ns;      /* when it ends; 0: none under way */
    uint32_t flaky_count; /* conversions of the flaky input so far */

    /* What the program has done of the protocol */
    bool unread;          /* a conversion started whose +1 was not read yet */
    bool first_read;      /* its +0 was read */
    bool timed;           /* its first data read was timed */
    int64_t start_ns;     /* when it started */
    int64_t shortest_ns;  /* the shortest start-to-read so far; 0: none */
    unsigned logged;      /* lines of unexpected accesses written */
};

/* Enough to tell what went wrong without a line for every access of a run
 * that follows another protocol throughout. */
#define KESTRAWL_MOST_LOGGED 200

static void G_GNUC_PRINTF(2, 3) kestrawl_log(KestrawlCardState *s,
                                             const char *format, ...)
{
    va_list args;

    if (!s->log || s->logged >= KESTRAWL_MOST_LOGGED) {
        return;
    }
    s->logged++;
    fprintf(s->log, "card at 0x%x: ", s->iobase);
    va_start(args, format);
    vfprintf(s->log, format, args);
    va_end(args);
    fputc('\n', s->log);
    fflush(s->log);
}

/* A data read of the conversion under way, as the protocol has it: once the
 * conversion has ended, +0 before +1. The first one is timed. */
static void kestrawl_check_read(KestrawlCardState *s, unsigned offset)
{
    int64_t now = qemu_clock_get_ns(QEMU_CLOCK_VIRTUAL);

    if (!s->unread) {
        return; /* a read again of a word read whole: harmless */
    }
    if (s->done_ns != 0 && now < s->done_ns) {
        kestrawl_log(s, "read of +%u %" PRId64 " ns after the start, before "
                     "the conversion ended", offset, now - s->start_ns);
    }
    if (!s->timed) {
        s->timed = true;
        if (s->shortest_ns == 0 || now - s->start_ns < s->shortest_ns) {
            s->shortest_ns = now - s->start_ns;
            if (s->log) {
                fprintf(s->log, "shortest start-to-read %" PRId64 " ns\n",
                        s->shortest_ns);
                fflush(s->log);
            }
        }
    }
    if (offset == 0) {
        s->first_read = true;
        return;
    }
    if (!s->first_read) {
        kestrawl_log(s, "read of +1 before +0 of the same conversion");
    }
    s->unread = false;
}

static bool kestrawl_input_open(KestrawlCardState *s, unsigned channel)
{
    if (channel >= KESTRAWL_CHANNELS || (s->dead_mask >> channel & 1)) {
        return true;
    }
    if (s->flaky_every == 0 || channel != (unsigned)s->flaky_channel) {
        return false;
    }
    s->flaky_count++;
    return s->flaky_count % s->flaky_every == 0;
}

/* The 12-bit code of `uv` microvolts on `range`: the range's low end is 000,
 * each code a 4096th of its span, an input beyond either end clamped to that
 * end's code. */
static unsigned kestrawl_code(int64_t uv, const KestrawlRange *range)
{
    int64_t code;

    if (uv <= range->low_uv) {
        return 0;
    }
    code = (uv - range->low_uv) * KESTRAWL_CODES / range->span_uv;
    return code > KESTRAWL_FULL_SCALE ? KESTRAWL_FULL_SCALE : (unsigned)code;
}

static uint16_t kestrawl_convert(KestrawlCardState *s)
{
    unsigned code = KESTRAWL_FULL_SCALE;
    uint16_t word;

    if (!kestrawl_input_open(s, s->channel)) {
        code =
            kestrawl_code(s->input_uv[s->channel], &kestrawl_ranges[s->range]);
    }
    word = code << 4;
    if (s->channel_tag) {
        word |= s->channel & 0x0F;
    }
    return word;
}

/* A conversion whose time has passed puts its word in the data registers. */
static void kestrawl_settle(KestrawlCardState *s)
{
    if (s->done_ns != 0 &&
        qemu_clock_get_ns(QEMU_CLOCK_VIRTUAL) >= s->done_ns) {
        s->word = s->next_word;
        s->done_ns = 0;
    }
}

/* The byte a data register puts on the bus: the word's byte in the card's
 * order, then the stuck lines. */
static uint8_t kestrawl_data_byte(KestrawlCardState *s, unsigned offset)
{
    bool high = (offset == 1) != s->swapped;
    uint8_t byte = high ? s->word >> 8 : s->word & 0xFF;
    unsigned line = offset * 8;

    byte |= (s->stuck_high >> line) & 0xFF;
    byte &= ~((s->stuck_low >> line) & 0xFF);
    return byte;
}

static uint64_t kestrawl_read(void *opaque, hwaddr addr, unsigned size)
{
    KestrawlCardState *s = opaque;

    if (addr > 1) {
        kestrawl_log(s, "read of +%u", (unsigned)addr);
        return 0xFF; /* +2 and +3 drive nothing: the bus floats high */
    }
    kestrawl_check_read(s, addr);
    kestrawl_settle(s);
    return kestrawl_data_byte(s, addr);
}

static void kestrawl_write(void *opaque, hwaddr addr, uint64_t value,
                           unsigned size)
{
    KestrawlCardState *s = opaque;

    switch (addr) {
    case 1:
        if ((value & 0xFF) != 0) {
            kestrawl_log(s, "start with 0x%02x, not 0", (unsigned)(value & 0xFF));
        }
        if (s->unread) {
            kestrawl_log(s, "a second start before the first conversion's +1 "
                         "was read");
        }
        s->unread = true;
        s->first_read = false;
        s->timed = false;
        s->start_ns = qemu_clock_get_ns(QEMU_CLOCK_VIRTUAL);
        kestrawl_settle(s);
        s->next_word = kestrawl_convert(s);
        s->done_ns = qemu_clock_get_ns(QEMU_CLOCK_VIRTUAL) + s->conversion_ns;
        if (s->done_ns == 0) {
            s->done_ns = 1;
        }
        break;
    case 2:
        s->channel = value & 0xFF;
        break;
    case 3:
        if ((value & 0xFF) < ARRAY_SIZE(kestrawl_ranges)) {
            s->range = value & 0xFF;
        }
        break;
    default:
        kestrawl_log(s, "write of 0x%02x to +0", (unsigned)(value & 0xFF));
        break; /* +0 is not written */
    }
}

static const MemoryRegionOps kestrawl_ops = {
    .read = kestrawl_read,
    .write = kestrawl_write,
    .valid.min_access_size = 1,
    .valid.max_access_size = 1,
    .impl.min_access_size = 1,
    .impl.max_access_size = 1,
    .endianness = DEVICE_LITTLE_ENDIAN,
};

/* Volts with at most six decimals, in microvolts: "-4.7", "0.125", "+2". */
static bool kestrawl_parse_volts(const char *text, int64_t *uv)
{
    const char *p = text;
    int64_t whole = 0, micro = 0;
    int sign = 1, digits = 0, decimals = 0;

    if (*p == '-' || *p == '+') {
        sign = *p++ == '-' ? -1 : 1;
    }
    for (; g_ascii_isdigit(*p) && digits < 6; p++, digits++) {
        whole = whole * 10 + (*p - '0');
    }
    if (*p == '.') {
        for (p++; g_ascii_isdigit(*p) && decimals < 6; p++, decimals++) {
            micro = micro * 10 + (*p - '0');
        }
    }
    if ((digits == 0 && decimals == 0) || *p != '\0') {
        return false;
    }
    for (; decimals < 6; decimals++) {
        micro *= 10;
    }
    *uv = sign * (whole * 1000000 + micro);
    return true;
}

/* The 48 inputs from `values`, one a field, stripped of blanks. */
static bool kestrawl_set_inputs(KestrawlCardState *s, char **values,
                                const char *from, Error **errp)
{
    unsigned n = 0;

    for (char **v = values; *v; v++) {
        char *field = g_strstrip(*v);
        if (*field == '\0') {
            continue;
        }
        if (n == KESTRAWL_CHANNELS) {
            error_setg(errp, "%s: more than %d inputs", from,
                       KESTRAWL_CHANNELS);
            return false;
        }
        if (!kestrawl_parse_volts(field, &s->input_uv[n])) {
            error_setg(errp, "%s: input %u, '%s', is not volts (as -4.7)", from,
                       n, field);
            return false;
        }
        n++;
    }
    if (n != KESTRAWL_CHANNELS) {
        error_setg(errp, "%s: %u inputs, not %d", from, n, KESTRAWL_CHANNELS);
        return false;
    }
    return true;
}

static bool kestrawl_read_inputs_file(KestrawlCardState *s, Error **errp)
{
    g_autofree char *text = NULL;
    g_autoptr(GError) gerr = NULL;
    g_auto(GStrv) lines = NULL;

    if (!g_file_get_contents(s->inputs_file, &text, NULL, &gerr)) {
        error_setg(errp, "inputs-file: %s", gerr->message);
        return false;
    }
    lines = g_strsplit(text, "\n", -1);
    for (char **line = lines; *line; line++) {
        char *comment = strchr(*line, '#');
        if (comment) {
            *comment = '\0';
        }
    }
    return kestrawl_set_inputs(s, lines, s->inputs_file, errp);
}

/* "12" or "3,30-31": each input 0 to 47. */
static bool kestrawl_parse_dead(KestrawlCardState *s, Error **errp)
{
    g_auto(GStrv) items = g_strsplit(s->dead, ",", -1);

    for (char **item = items; *item; item++) {
        unsigned long first, last;
        char *end;

        first = strtoul(*item, &end, 10);
        last = first;
        if (*end == '-') {
            last = strtoul(end + 1, &end, 10);
        }
        if (end == *item || *end != '\0' || first > last ||
            last >= KESTRAWL_CHANNELS) {
            error_setg(errp, "dead: '%s' is not an input or inputs of 0 to %d",
                       *item, KESTRAWL_CHANNELS - 1);
            return false;
        }
        for (; first <= last; first++) {
            s->dead_mask |= 1ULL << first;
        }
    }
    return true;
}

static void kestrawl_reset(DeviceState *d)
{
    KestrawlCardState *s = KESTRAWL_CARD(d);

    s->channel = 0;
    s->range = s->power_up_range;
    s->word = 0;
    s->next_word = 0;
    s->done_ns = 0;
    s->flaky_count = 0;
    s->unread = false;
}

static void kestrawl_realize(DeviceState *d, Error **errp)
{
    ISADevice *dev = ISA_DEVICE(d);
    KestrawlCardState *s = KESTRAWL_CARD(d);

    if (s->iobase > 0xFFFC) {
        error_setg(errp, "iobase: 0x%x leaves no room for the four registers",
                   s->iobase);
        return;
    }
    if (s->inputs && s->inputs_file) {
        error_setg(errp, "inputs and inputs-file: give the volts one way");
        return;
    }
    if (s->inputs) {
        g_auto(GStrv) values = g_strsplit(s->inputs, ",", -1);
        if (!kestrawl_set_inputs(s, values, "inputs", errp)) {
            return;
        }
    }
    if (s->inputs_file && !kestrawl_read_inputs_file(s, errp)) {
        return;
    }
    if (s->byte_order && strcmp(s->byte_order, "manual") != 0 &&
        strcmp(s->byte_order, "swapped") != 0) {
        error_setg(errp, "byte-order: '%s' is neither manual nor swapped",
                   s->byte_order);
        return;
    }
    s->swapped = s->byte_order && strcmp(s->byte_order, "swapped") == 0;
    if (s->dead && !kestrawl_parse_dead(s, errp)) {
        return;
    }
    if (s->flaky_every != 0 &&
        (s->flaky_channel < 0 || s->flaky_channel >= KESTRAWL_CHANNELS)) {
        error_setg(errp, "flaky-channel: %d is not an input of 0 to %d",
                   s->flaky_channel, KESTRAWL_CHANNELS - 1);
        return;
    }

    if (s->power_up_range >= ARRAY_SIZE(kestrawl_ranges)) {
        error_setg(errp, "power-up-range: %u is not a code of 0 to %zu",
                   s->power_up_range, ARRAY_SIZE(kestrawl_ranges) - 1);
        return;
    }
    if (s->log_path) {
        s->log = fopen(s->log_path, "w");
        if (!s->log) {
            error_setg_errno(errp, errno, "log: cannot open %s", s->log_path);
            return;
        }
    }

    memory_region_init_io(&s->io, OBJECT(dev), &kestrawl_ops, s,
                          TYPE_KESTRAWL_CARD, 4);
    memory_region_add_subregion(isa_address_space_io(dev), s->iobase, &s->io);
}

static Property kestrawl_properties[] = {
    DEFINE_PROP_UINT32("iobase", KestrawlCardState, iobase, 0x200),
    DEFINE_PROP_STRING("inputs", KestrawlCardState, inputs),
    DEFINE_PROP_STRING("inputs-file", KestrawlCardState, inputs_file),
    DEFINE_PROP_UINT32("conversion-ns", KestrawlCardState, conversion_ns,
                       800000),
    DEFINE_PROP_STRING("byte-order", KestrawlCardState, byte_order),
    DEFINE_PROP_UINT16("stuck-high", KestrawlCardState, stuck_high, 0),
    DEFINE_PROP_UINT16("stuck-low", KestrawlCardState, stuck_low, 0),
    DEFINE_PROP_STRING("dead", KestrawlCardState, dead),
    DEFINE_PROP_BOOL("channel-tag", KestrawlCardState, channel_tag, false),
    DEFINE_PROP_INT32("flaky-channel", KestrawlCardState, flaky_channel, -1),
    DEFINE_PROP_UINT32("flaky-every", KestrawlCardState, flaky_every, 0),
    DEFINE_PROP_UINT32("power-up-range", KestrawlCardState, power_up_range, 0),
    DEFINE_PROP_STRING("log", KestrawlCardState, log_path),
    DEFINE_PROP_END_OF_LIST(),
};

static void kestrawl_class_init(ObjectClass *klass, void *data)
{
    DeviceClass *dc = DEVICE_CLASS(klass);

    dc->realize = kestrawl_realize;
    dc->reset = kestrawl_reset;
    dc->desc = "Kestrawl 48-channel analog-input card";
    device_class_set_props(dc, kestrawl_properties);
    set_bit(DEVICE_CATEGORY_MISC, dc->categories);
}

static const TypeInfo kestrawl_info = {
    .name = TYPE_KESTRAWL_CARD,
    .parent = TYPE_ISA_DEVICE,
    .instance_size = sizeof(KestrawlCardState),
    .class_init = kestrawl_class_init,
};

static void kestrawl_register_types(void)
{
    type_register_static(&kestrawl_info);
}

type_init(kestrawl_register_types)
