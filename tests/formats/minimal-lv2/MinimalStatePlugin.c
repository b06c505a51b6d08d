/* The smallest LV2 plug-in that keeps a parameter in its state the way JUCE 7's LV2 wrapper does: one float
   patch property ("Level"), set by the host with patch:Set, saved and restored through the state interface and
   announced back to the host with patch:Set in the next run after it changed. The format-host test loads it
   to show what a host does with a restored value; it processes no sound (the output copies the input). */

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

#define MINIMAL_URI "urn:brevandt:k307-tests:minimal-state"
// Serves both as the patch property key and as the state key, so changing it means values saved
// earlier are no longer found by restore.
#define MINIMAL_LEVEL_URI MINIMAL_URI "#level"

// Port indices 0 to 3 as the host passes them to connect_port; reordering the names changes which
// buffer lands where.
enum { portControl, portNotify, portInput, portOutput };

// URIDs are numbers handed out by the host's map at run time, so they are looked up once per
// instance and never hard-coded.
typedef struct
{
    LV2_URID atomFloat, atomObject, atomBlank, atomUrid, patchSet, patchProperty, patchValue, level;
} Urids;

typedef struct
{
    LV2_Atom_Forge forge;
    Urids urids;
    // The port pointers belong to the host. They stay null until connect_port sets them, and run
    // tests each one before use.
    const LV2_Atom_Sequence* control;
    LV2_Atom_Sequence* notify;
    const float* input;
    float* output;
    float level;
    // Set by restore and cleared by run once the value has been written out. A patch:Set from the
    // host changes level without setting it, so the host's own change is not echoed.
    bool announce;
} Minimal;

static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char* bundle,
                               const LV2_Feature* const* features)
{
    (void) descriptor;
    (void) rate;
    (void) bundle;
    const LV2_URID_Map* map = NULL;
    for (int i = 0; features[i] != NULL; ++i)
        if (strcmp (features[i]->URI, LV2_URID__map) == 0)
            map = (const LV2_URID_Map*) features[i]->data;
    // Without urid:map no atom type or key can be recognised, so instantiation fails here, before
    // anything is allocated.
    if (map == NULL)
        return NULL;

    // Zeroed memory gives null ports and a false announce, so a fresh instance sends nothing about
    // its default level.
    Minimal* self = (Minimal*) calloc (1, sizeof (Minimal));
    if (self == NULL)
        return NULL;
    Urids* u = &self->urids;
    u->atomFloat = map->map (map->handle, LV2_ATOM__Float);
    u->atomObject = map->map (map->handle, LV2_ATOM__Object);
    u->atomBlank = map->map (map->handle, LV2_ATOM__Blank);
    u->atomUrid = map->map (map->handle, LV2_ATOM__URID);
    u->patchSet = map->map (map->handle, LV2_PATCH__Set);
    u->patchProperty = map->map (map->handle, LV2_PATCH__property);
    u->patchValue = map->map (map->handle, LV2_PATCH__value);
    u->level = map->map (map->handle, MINIMAL_LEVEL_URI);
    lv2_atom_forge_init (&self->forge, (LV2_URID_Map*) map);
    self->level = 0.5f;
    return self;
}

static void connect_port (LV2_Handle instance, uint32_t port, void* data)
{
    Minimal* self = (Minimal*) instance;
    switch (port)
    {
        case portControl: self->control = (const LV2_Atom_Sequence*) data; break;
        case portNotify: self->notify = (LV2_Atom_Sequence*) data; break;
        case portInput: self->input = (const float*) data; break;
        case portOutput: self->output = (float*) data; break;
        default: break;
    }
}

// Incoming events are read before the notification is written, so if a restore and a patch:Set
// both precede this block, the announced level is the one from patch:Set.
static void run (LV2_Handle instance, uint32_t samples)
{
    Minimal* self = (Minimal*) instance;
    const Urids* u = &self->urids;

    if (self->control != NULL)
    {
        LV2_ATOM_SEQUENCE_FOREACH (self->control, event)
        {
            // Blank is the older, deprecated type for objects, still accepted for hosts that send
            // it.
            if (event->body.type != u->atomObject && event->body.type != u->atomBlank)
                continue;
            const LV2_Atom_Object* object = (const LV2_Atom_Object*) &event->body;
            if (object->body.otype != u->patchSet)
                continue;
            const LV2_Atom* property = NULL;
            const LV2_Atom* value = NULL;
            // Leaves a pointer null when its key is absent; the final 0 ends the list of queries.
            lv2_atom_object_get (object, u->patchProperty, &property, u->patchValue, &value, 0);
            // The types are checked before the bodies are cast. A message for another property, or
            // a Level that is not a float, leaves the level as it was.
            if (property != NULL && property->type == u->atomUrid && ((const LV2_Atom_URID*) property)->body == u->level
                && value != NULL && value->type == u->atomFloat)
                self->level = ((const LV2_Atom_Float*) value)->body;
        }
    }

    if (self->notify != NULL)
    {
        // On entry the host has put the port's capacity in atom.size. It must be read before the
        // sequence head overwrites that header.
        lv2_atom_forge_set_buffer (&self->forge, (uint8_t*) self->notify, self->notify->atom.size);
        LV2_Atom_Forge_Frame sequence;
        // Written even with nothing to announce, so the host finds an empty sequence instead of
        // the capacity it left in the size field.
        lv2_atom_forge_sequence_head (&self->forge, &sequence, 0);
        if (self->announce)
        {
            LV2_Atom_Forge_Frame frame;
            // Time 0 places the event on the first frame of the block.
            lv2_atom_forge_frame_time (&self->forge, 0);
            lv2_atom_forge_object (&self->forge, &frame, 0, u->patchSet);
            lv2_atom_forge_key (&self->forge, u->patchProperty);
            lv2_atom_forge_urid (&self->forge, u->level);
            lv2_atom_forge_key (&self->forge, u->patchValue);
            lv2_atom_forge_float (&self->forge, self->level);
            lv2_atom_forge_pop (&self->forge, &frame);
            self->announce = false;
        }
        // Frames are popped in reverse order of opening: the object first, then the sequence.
        lv2_atom_forge_pop (&self->forge, &sequence);
    }

    // A host may connect input and output to the same buffer; the copy is then needless, and
    // memcpy must not be given overlapping memory. For 256 samples it copies 1024 bytes.
    if (self->input != NULL && self->output != NULL && self->input != self->output)
        memcpy (self->output, self->input, samples * sizeof (float));
}

static LV2_State_Status save (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                              uint32_t flags, const LV2_Feature* const* features)
{
    (void) flags;
    (void) features;
    Minimal* self = (Minimal*) instance;
    // POD and portable tell the host that the value holds no pointers and may be moved to another
    // machine.
    return store (handle, self->urids.level, &self->level, sizeof (float), self->urids.atomFloat,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

static LV2_State_Status restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                 LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
{
    (void) flags;
    (void) features;
    Minimal* self = (Minimal*) instance;
    size_t size = 0;
    uint32_t type = 0;
    uint32_t valueFlags = 0;
    const void* value = retrieve (handle, self->urids.level, &size, &type, &valueFlags);
    // A missing value, or one of another size or type, leaves both level and announce untouched.
    if (value == NULL || size != sizeof (float) || type != self->urids.atomFloat)
        return LV2_STATE_ERR_NO_PROPERTY;
    memcpy (&self->level, value, sizeof (float));
    self->announce = true; // the host hears of it in the next run, the only way an LV2 plug-in can tell it
    return LV2_STATE_SUCCESS;
}

// The host asks for the state interface by URI; null is the answer for an extension that is not
// supported.
static const void* extension_data (const char* uri)
{
    static const LV2_State_Interface state = { save, restore };
    return strcmp (uri, LV2_STATE__interface) == 0 ? &state : NULL;
}

static void cleanup (LV2_Handle instance) { free (instance); }

// The two nulls are activate and deactivate, which LV2 allows to be absent.
static const LV2_Descriptor descriptor = { MINIMAL_URI, instantiate, connect_port, NULL, run, NULL,
                                           cleanup, extension_data };

// Hosts count up from index 0 until they get null, so the null for index 1 ends the list after one
// plug-in.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index == 0 ? &descriptor : NULL; }
