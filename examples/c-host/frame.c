/* frame.c: the smallest whole host of the Voxira libraries: a cube turned, projected,
 * culled, ordered and shaded into a bitmap of its own, written as an 8-bit BMP.
 *
 *   frame OUT.bmp [gouraud|lambert]
 */
#include <voxira/platform.h>
#include <voxira/voxira1.h>
#include <voxira/voxira2.h>

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    WIDTH = 320,
    HEIGHT = 240,
    /* The fills paint rows 0..height-4 and columns up to `width` itself: three spare
     * rows and two spare columns (rounded up to whole words) keep them in the bitmap. */
    BITMAP_ROWS = HEIGHT + 3,
    BITMAP_PITCH = (WIDTH + 2 + 3) & ~3,

    ANGLE_UNITS = 3600,             /* a turn; the tables hold one entry per two units */
    TABLE_ENTRIES = ANGLE_UNITS / 2,

    HALF_SIDE = 200,                /* model units from the centre to a face */
    VERTICES = 8,
    FACES = 6,

    /* Palette: black and white for the clear, pure red for the outline pen, and a band
     * of shades per face from dark to full colour. */
    BLACK = 0,
    RED = 249,
    WHITE = 255,
    BAND_FIRST = 8,
    BAND_LENGTH = 16,
    /* The smooth fill may overshoot the top shade a little; the table carries on at it. */
    SHADE_ENTRIES = 4 * BAND_LENGTH,
    AMBIENT = 2,                    /* shade levels every Lambert face gets */
    DEPTH_CUE = 4                   /* shading fades out this many window half-widths deep */
};

static const double kPi = 3.14159265358979323846;

/* Corner k lies at +HALF_SIDE in x, y, z where bit 0, 1, 2 of k is set, else at -HALF_SIDE.
 * Each face runs clockwise seen from outside, the way the fills and the back-face test
 * expect a face that looks at the viewer. */
static const int kFaceCorners[FACES][4] = {
    {2, 3, 1, 0}, /* front, z = -HALF_SIDE: the one facing the viewer before any turn */
    {4, 5, 7, 6}, /* back */
    {0, 4, 6, 2}, /* left */
    {1, 3, 7, 5}, /* right */
    {0, 1, 5, 4}, /* bottom */
    {2, 6, 7, 3}, /* top */
};
/* Outward face normals, unit length 1024, in the order of the faces above. */
static const int kFaceNormals[FACES][3] = {
    {0, 0, -1024}, {0, 0, 1024}, {-1024, 0, 0}, {1024, 0, 0}, {0, -1024, 0}, {0, 1024, 0},
};
static const unsigned char kFaceColours[FACES][3] = {
    {90, 150, 230}, {230, 160, 60}, {110, 200, 120}, {220, 90, 90}, {190, 130, 220}, {70, 200, 210},
};

/* What the host keeps for the libraries: every array they read or write. */
typedef struct Scene {
    VertexRecord model[VERTICES], view[VERTICES];
    ScreenPoint points[VERTICES];
    PolygonRecord polygons[FACES];
    int16_t list[FACES], visible[FACES];
    int32_t cosTable[TABLE_ENTRIES], sinTable[TABLE_ENTRIES];
    int32_t matrix[9];
    uint8_t palette[256 * 3];
    int16_t shades[SHADE_ENTRIES];
    uint8_t bitmap[BITMAP_ROWS * BITMAP_PITCH];
    uint8_t window[HEIGHT * WIDTH];
} Scene;

static int fail(const char *subject, const char *reason, int status) {
    fprintf(stderr, "frame: error: %s: %s\n", subject, reason);
    return status;
}

static void buildCube(Scene *s) {
    /* Corner normals point out along the diagonal: 1024 / sqrt(3), truncated. */
    const int16_t diagonal = 591;
    for (int k = 0; k < VERTICES; ++k) {
        const int sx = k & 1 ? 1 : -1, sy = k & 2 ? 1 : -1, sz = k & 4 ? 1 : -1;
        VertexRecord v = {(int16_t)(sx * HALF_SIDE), (int16_t)(sy * HALF_SIDE), (int16_t)(sz * HALF_SIDE),
                          (int16_t)(sx * diagonal), (int16_t)(sy * diagonal), (int16_t)(sz * diagonal)};
        s->model[k] = v;
    }
    for (int f = 0; f < FACES; ++f) {
        PolygonRecord *p = &s->polygons[f];
        memset(p, 0, sizeof *p);
        p->last = 3;
        for (int c = 0; c < 4; ++c) p->vertex[c] = (int16_t)kFaceCorners[f][c];
        /* Any index of a band selects the band. */
        p->colour = (int16_t)(BAND_FIRST + f * BAND_LENGTH);
        p->nx = (int16_t)kFaceNormals[f][0];
        p->ny = (int16_t)kFaceNormals[f][1];
        p->nz = (int16_t)kFaceNormals[f][2];
        p->reverseNormals = VOXIRA_FALSE;
    }
}

/* Entry k is the angle of 2k units, 1024 standing for 1.0. */
static void buildTables(Scene *s) {
    for (int k = 0; k < TABLE_ENTRIES; ++k) {
        const double a = 2.0 * kPi * (2.0 * k) / ANGLE_UNITS;
        s->cosTable[k] = (int32_t)lround(cos(a) * 1024.0);
        s->sinTable[k] = (int32_t)lround(sin(a) * 1024.0);
    }
}

static void setColour(Scene *s, int index, int r, int g, int b) {
    s->palette[index * 3 + 0] = (uint8_t)r;
    s->palette[index * 3 + 1] = (uint8_t)g;
    s->palette[index * 3 + 2] = (uint8_t)b;
}

/* Shade step k of a band runs from a tenth of the colour up to all of it; the band
 * is laid out in shade order, so the shade table is the identity, held at the top. */
static void buildPalette(Scene *s) {
    memset(s->palette, 0, sizeof s->palette);
    setColour(s, BLACK, 0, 0, 0);
    setColour(s, RED, 255, 0, 0);
    setColour(s, WHITE, 255, 255, 255);
    for (int f = 0; f < FACES; ++f)
        for (int k = 0; k < BAND_LENGTH; ++k) {
            const double light = 0.1 + 0.9 * k / (BAND_LENGTH - 1);
            setColour(s, BAND_FIRST + f * BAND_LENGTH + k, (int)(kFaceColours[f][0] * light),
                      (int)(kFaceColours[f][1] * light), (int)(kFaceColours[f][2] * light));
        }
    for (int k = 0; k < SHADE_ENTRIES; ++k) s->shades[k] = (int16_t)(k < BAND_LENGTH ? k : BAND_LENGTH - 1);
}

static void put16(unsigned char *at, unsigned v) {
    at[0] = (unsigned char)v;
    at[1] = (unsigned char)(v >> 8);
}

static void put32(unsigned char *at, unsigned long v) {
    put16(at, (unsigned)(v & 0xFFFF));
    put16(at + 2, (unsigned)(v >> 16));
}

/* An uncompressed 8-bit BMP: rows bottom-up, each padded to whole words. */
static int writeBmp(const char *path, const uint8_t *pixels, const uint8_t *palette) {
    enum { HEADERS = 14 + 40, COLOURS = 256 * 4, ROW = (WIDTH + 3) & ~3 };
    unsigned char head[HEADERS + COLOURS];
    memset(head, 0, sizeof head);
    head[0] = 'B';
    head[1] = 'M';
    put32(head + 2, (unsigned long)sizeof head + (unsigned long)ROW * HEIGHT);
    put32(head + 10, sizeof head);
    put32(head + 14, 40);
    put32(head + 18, WIDTH);
    put32(head + 22, HEIGHT);
    put16(head + 26, 1);
    put16(head + 28, 8);
    put32(head + 34, (unsigned long)ROW * HEIGHT);
    put32(head + 38, 2835); /* 72 dots an inch */
    put32(head + 42, 2835);
    put32(head + 46, 256);
    for (int i = 0; i < 256; ++i) {
        head[HEADERS + 4 * i + 0] = palette[3 * i + 2];
        head[HEADERS + 4 * i + 1] = palette[3 * i + 1];
        head[HEADERS + 4 * i + 2] = palette[3 * i + 0];
    }
    FILE *out = fopen(path, "wb");
    if (!out) return -1;
    int ok = fwrite(head, sizeof head, 1, out) == 1;
    unsigned char row[ROW];
    memset(row, 0, sizeof row);
    for (int y = HEIGHT - 1; ok && y >= 0; --y) {
        memcpy(row, pixels + (size_t)y * WIDTH, WIDTH);
        ok = fwrite(row, sizeof row, 1, out) == 1;
    }
    ok = fclose(out) == 0 && ok;
    return ok ? 0 : -1;
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: frame OUT.bmp [gouraud|lambert]\n");
        return 2;
    }
    const char *path = argv[1];
    const char *mode = argc == 3 ? argv[2] : "gouraud";
    int16_t shading;
    if (strcmp(mode, "gouraud") == 0) shading = 3;
    else if (strcmp(mode, "lambert") == 0) shading = 2;
    else return fail(mode, "shading must be gouraud or lambert", 2);

    Scene *s = calloc(1, sizeof *s);
    if (!s) return fail("frame", "out of memory", 1);
    buildCube(s);
    buildTables(s);
    buildPalette(s);

    /* The view window holds the cube's circle with a margin on the shorter side;
     * pixels are square, and the eye stands five radii before the centre. */
    const double radius = HALF_SIDE * sqrt(3.0);
    const int16_t viewTop = (int16_t)lround(1.15 * radius), viewBottom = (int16_t)-viewTop;
    const int16_t viewRight = (int16_t)lround(1.15 * radius * WIDTH / HEIGHT), viewLeft = (int16_t)-viewRight;
    const float scale = (float)((HEIGHT - 2) / (2.0 * viewTop));
    const int16_t eyeZ = (int16_t)lround(-5 * radius);
    /* 20 degrees about x, then 30 about y: three faces show. */
    const int16_t angleX = 200, angleY = 300, angleZ = 0;

    /* Turn and project, then measure, clip, cull and order the faces. */
    CROTATEZYX(s->view, s->model, s->cosTable, s->sinTable, s->matrix, angleX, angleY, angleZ, 0, 0, eyeZ,
               VERTICES, VOXIRA_TRUE, 0, 0, 0);
    for (int f = 0; f < FACES; ++f) s->list[f] = (int16_t)f;
    int16_t listLast = FACES - 1;
    CPOLYMAXMIN(s->polygons, s->view, s->list, listLast);
    CCLIPPING(s->polygons, s->view, s->list, &listLast, viewLeft, viewRight, viewBottom, viewTop);
    int16_t visibleLast = -1;
    CBACKFACELOOP(s->polygons, s->view, s->list, s->visible, &visibleLast, listLast, VOXIRA_TRUE, 0);
    CVIEWPOLYZSORTHEAP(s->polygons, s->visible, visibleLast);
    CHIDDEN(s->polygons, s->view, s->visible, visibleLast, VOXIRA_TRUE, 0, 0, eyeZ);
    CCONVERTSCREEN(s->view, s->points, VERTICES, scale, scale, viewLeft, viewTop);

    /* The frame is drawn into the bitmap and its changed box copied to the window. */
    const int16_t dc = voxira_create_bitmap_dc(BITMAP_ROWS, WIDTH, -BITMAP_ROWS, BITMAP_PITCH, s->bitmap,
                                               s->palette);
    const int16_t windowDc = voxira_create_window_dc(HEIGHT, WIDTH, -HEIGHT, WIDTH, s->window, s->palette);
    if (!dc || !windowDc) {
        free(s);
        return fail("frame", "no device context", 1);
    }
    /* Towards the light: up, to the left and before the cube, truncated so that it
     * never exceeds 1024. */
    const double lx = -1, ly = 1, lz = -2, ll = sqrt(lx * lx + ly * ly + lz * lz);
    VertexRecord light = {0, 0, 0, (int16_t)(lx / ll * 1024), (int16_t)(ly / ll * 1024), (int16_t)(lz / ll * 1024)};
    /* The first frame copies the whole window. */
    int16_t lastRight = viewRight, lastLeft = viewLeft, lastTop = viewTop, lastBottom = viewBottom;
    CVIEWREFRESHC(s->polygons, s->view, s->points, s->visible, visibleLast, VOXIRA_TRUE, VOXIRA_FALSE, dc, &light,
                  viewRight, viewLeft, AMBIENT, BAND_LENGTH, BAND_FIRST, BITMAP_ROWS, WIDTH, -BITMAP_ROWS,
                  BITMAP_PITCH, s->bitmap, s->shades, shading, s->matrix, VOXIRA_TRUE, VERTICES, viewTop,
                  viewBottom, 0, 0, scale, scale, windowDc, &lastRight, &lastLeft, &lastTop, &lastBottom, 1, 1,
                  VOXIRA_FALSE, DEPTH_CUE, NULL);
    voxira_destroy_dc(dc);
    voxira_destroy_dc(windowDc);

    long lit = 0;
    for (int i = 0; i < WIDTH * HEIGHT; ++i) lit += s->window[i] != BLACK;
    errno = 0;
    if (writeBmp(path, s->window, s->palette) != 0) {
        const char *why = errno ? strerror(errno) : "cannot be written";
        free(s);
        return fail(path, why, 1);
    }
    printf("%s: %dx%d, %s, %d of %d faces painted in the order", path, WIDTH, HEIGHT, mode, visibleLast + 1,
           FACES);
    for (int i = 0; i <= visibleLast; ++i) printf(" %d", s->visible[i]);
    printf(", %ld pixels lit\n", lit);
    free(s);
    return 0;
}
