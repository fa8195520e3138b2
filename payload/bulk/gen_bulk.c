/* Writes the sample product's bulk data: a fixed, reproducible mix of
 * text-like, table-like and incompressible files, about 4 MB in all, so
 * that the packed product is several times larger than the decoder's 1 MiB
 * window. The same seed always gives the same bytes.
 *
 * usage: gen_bulk DIR   (DIR must exist; files go to DIR/DATA/...) */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static uint32_t rngState = 0x51A7B3C5u;

/* xorshift32: small, fast and the same on every host. */
static uint32_t NextRandom(void) {
    uint32_t x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    return x;
}

static uint32_t RandomBelow(uint32_t n) {
    return NextRandom() % n;
}

static FILE* OpenOutput(const char* dir, const char* name) {
    char path[1024];
    FILE* f;
    int length = snprintf(path, sizeof path, "%s/%s", dir, name);
    if (length < 0 || (size_t)length >= sizeof path) {
        fprintf(stderr, "gen_bulk: path too long: %s/%s\n", dir, name);
        exit(1);
    }
    f = fopen(path, "wb");
    if (f == NULL) {
        fprintf(stderr, "gen_bulk: cannot create %s: %s\n", path, strerror(errno));
        exit(1);
    }
    return f;
}

static void CloseOutput(FILE* f) {
    if (fclose(f) != 0) {
        fprintf(stderr, "gen_bulk: write error: %s\n", strerror(errno));
        exit(1);
    }
}

static const char* const kWords[] = {
    "file",   "folder",  "panel",       "copy",   "move",    "delete",    "archive", "packer", "view",
    "edit",   "compare", "synchronise", "rename", "search",  "attribute", "date",    "size",   "network",
    "drive",  "button",  "bar",         "menu",   "command", "directory", "tree",    "filter", "selection",
    "plugin", "viewer",  "list",        "the",    "a",       "of",        "to",      "and",    "in",
    "with",   "for",     "on",          "is",     "by",      "from",      "all",     "each",   "when",
    "this",   "that",    "you",         "can",    "be",
};
#define WORD_COUNT (sizeof kWords / sizeof kWords[0])

/* Sentences of random words with line breaks: compresses like prose. */
static void WriteTextFile(const char* dir, const char* name, long size) {
    FILE* f = OpenOutput(dir, name);
    long written = 0;
    int column = 0;
    int wordsInSentence = 0;
    while (written < size) {
        const char* word = kWords[RandomBelow(WORD_COUNT)];
        int len = (int)strlen(word);
        if (column + len + 1 > 72) {
            fputs("\r\n", f);
            written += 2;
            column = 0;
        } else if (column > 0) {
            fputc(' ', f);
            written++;
            column++;
        }
        if (wordsInSentence == 0) {
            fputc(word[0] - 'a' + 'A', f);
            fputs(word + 1, f);
        } else {
            fputs(word, f);
        }
        written += len;
        column += len;
        if (++wordsInSentence > 6 + (int)RandomBelow(10)) {
            fputc('.', f);
            written++;
            column++;
            wordsInSentence = 0;
        }
    }
    CloseOutput(f);
}

static void Put32(FILE* f, uint32_t v) {
    fputc((int)(v & 0xFF), f);
    fputc((int)((v >> 8) & 0xFF), f);
    fputc((int)((v >> 16) & 0xFF), f);
    fputc((int)(v >> 24), f);
}

/* Fixed-size records with counters, small numbers, flags and names: compresses
 * like the program's own binary data files. */
static void WriteTableFile(const char* dir, const char* name, long records) {
    FILE* f = OpenOutput(dir, name);
    uint32_t stamp = 0x3A000000u;
    long i;
    for (i = 0; i < records; i++) {
        char label[16] = {0};
        int j;
        stamp += 1 + RandomBelow(600);
        Put32(f, (uint32_t)i);
        Put32(f, stamp);
        Put32(f, RandomBelow(70000));
        Put32(f, RandomBelow(4) == 0 ? 0x10u : 0x20u);
        snprintf(label, sizeof label, "ITEM%06ld", i % 4096);
        for (j = 0; j < 16; j++) fputc(label[j], f);
    }
    CloseOutput(f);
}

/* Uniform random bytes: does not compress; the packer must cope with it. */
static void WriteNoiseFile(const char* dir, const char* name, long size) {
    FILE* f = OpenOutput(dir, name);
    long i;
    for (i = 0; i < size; i++) fputc((int)(NextRandom() >> 24), f);
    CloseOutput(f);
}

static void MakeFolder(const char* path) {
    if (mkdir(path, 0755) != 0 && errno != EEXIST) {
        fprintf(stderr, "gen_bulk: cannot create %s: %s\n", path, strerror(errno));
        exit(1);
    }
}

int main(int argc, char** argv) {
    char data[1024];
    char name[64];
    int i;
    if (argc != 2) {
        fputs("usage: gen_bulk DIR\n", stderr);
        return 2;
    }
    if (snprintf(data, sizeof data, "%s/DATA", argv[1]) >= (int)sizeof data) {
        fputs("gen_bulk: folder name too long\n", stderr);
        return 2;
    }
    MakeFolder(data);
    for (i = 1; i <= 6; i++) {
        snprintf(name, sizeof name, "NOTES%02d.TXT", i);
        WriteTextFile(data, name, 120000L + 45000L * i);
    }
    for (i = 1; i <= 4; i++) {
        snprintf(name, sizeof name, "TABLE%02d.BIN", i);
        WriteTableFile(data, name, 6000L + 2500L * i);
    }
    for (i = 1; i <= 2; i++) {
        snprintf(name, sizeof name, "NOISE%02d.DAT", i);
        WriteNoiseFile(data, name, 350000L + 20011L * i);
    }
    /* An empty member and a tiny one: the extraction must create both. */
    CloseOutput(OpenOutput(data, "CACHE.DAT"));
    WriteNoiseFile(data, "SEED.DAT", 7);
    return 0;
}
