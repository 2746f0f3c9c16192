/* A native component written in C against the C interface: it counts its calls and keeps what its inputs got. */
#include "scene/CComponentApi.h"

#include <stdlib.h>
#include <string.h>

/* Plain record of what the callbacks received. Its memory comes from calloc, so the counters and
   strings start out zeroed. */
typedef struct Probe
{
    int starts;
    int updates;
    int collisions;
    int inputs;
    int lastcount;
    char lastname[32];
    int64_t firstinteger;
    double firstnumber;
    char firststring[32];
    double firstvector[4];
    int firsttype;
} Probe;

static void ProbeStart(void* data) { ((Probe*)data)->starts++; }
static void ProbeUpdate(void* data) { ((Probe*)data)->updates++; }

static void ProbeCollide(void* data, void* other, const float* position, const float* normal, float speed)
{
    (void)other;
    (void)position;
    (void)normal;
    (void)speed;
    ((Probe*)data)->collisions++;
}

static void* ProbeCopy(void* data)
{
    /* The copy starts from zero and takes nothing from the original, so calls made on the copy can
       be told apart from earlier ones. */
    Probe* copy = (Probe*)calloc(1, sizeof(Probe));
    (void)data;
    return copy;
}

static void ProbeInput(void* data, const uint16_t* name, const VornekValue* args, int32_t count)
{
    Probe* probe = (Probe*)data;
    int n = 0;
    probe->inputs++;
    probe->lastcount = count;
    /* Narrows each 16-bit unit to a char and stops after 31, which leaves room for the terminator
       in the 32-byte array. */
    while (name[n] && n < 31)
    {
        probe->lastname[n] = (char)name[n];
        n++;
    }
    probe->lastname[n] = 0;
    if (count > 0)
    {
        probe->firsttype = args[0].type;
        /* The type tag decides which member of the value is read. A string is cut at 31 bytes; the
           last byte is still zero from calloc and ends it. */
        if (args[0].type == VORNEK_VALUE_INTEGER)
            probe->firstinteger = args[0].value.integer;
        else if (args[0].type == VORNEK_VALUE_NUMBER)
            probe->firstnumber = args[0].value.number;
        else if (args[0].type == VORNEK_VALUE_STRING)
            strncpy(probe->firststring, args[0].value.string, 31);
        else if (args[0].type == VORNEK_VALUE_VECTOR)
            memcpy(probe->firstvector, args[0].value.vector, sizeof(double) * 4);
    }
}

CComponentCallbacks ProbeCallbacks(int withUpdate)
{
    CComponentCallbacks callbacks;
    /* Callbacks that are not assigned below stay null. */
    memset(&callbacks, 0, sizeof(callbacks));
    callbacks.start = ProbeStart;
    callbacks.update = withUpdate ? ProbeUpdate : 0;
    callbacks.collide = ProbeCollide;
    callbacks.copy = ProbeCopy;
    callbacks.input = ProbeInput;
    return callbacks;
}

void* NewProbe(void) { return calloc(1, sizeof(Probe)); }
/* Also fits records made by ProbeCopy, as they come from calloc too. */
void FreeProbe(void* probe) { free(probe); }
/* Values of which beyond 5 return the first integer, cut down to an int. */
int ProbeCount(void* probe, int which)
{
    Probe* p = (Probe*)probe;
    switch (which)
    {
    case 0: return p->starts;
    case 1: return p->updates;
    case 2: return p->collisions;
    case 3: return p->inputs;
    case 4: return p->lastcount;
    case 5: return p->firsttype;
    default: return (int)p->firstinteger;
    }
}
/* The pointer leads into the record itself, so it must not be used after FreeProbe. */
const char* ProbeName(void* probe) { return ((Probe*)probe)->lastname; }
const char* ProbeString(void* probe) { return ((Probe*)probe)->firststring; }
double ProbeNumber(void* probe) { return ((Probe*)probe)->firstnumber; }
/* n must be from 0 to 3; it is not checked. */
double ProbeVector(void* probe, int n) { return ((Probe*)probe)->firstvector[n]; }
