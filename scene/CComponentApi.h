/* The C interface of native components: a record of seven callbacks and the tagged values that inputs carry.
   Plain C, so a component may be written in C or in any language that can call and be called through C. */
#ifndef VORNEK_CCOMPONENTAPI_H
#define VORNEK_CCOMPONENTAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of VornekValue. */
enum
{
    VORNEK_VALUE_NONE = 0,
    VORNEK_VALUE_INTEGER = 1, /* integer */
    VORNEK_VALUE_NUMBER = 2,  /* number */
    VORNEK_VALUE_BOOLEAN = 3, /* integer, 0 or 1 */
    VORNEK_VALUE_STRING = 4,  /* string: UTF-8, null-terminated */
    VORNEK_VALUE_VECTOR = 5,  /* vector[0..count-1], count 2 to 4 */
    VORNEK_VALUE_OBJECT = 6   /* object: an engine object, opaque to C */
};

/* One argument of an input. Strings and objects stay valid only during the call that receives them. */
typedef struct VornekValue
{
    int32_t type;
    int32_t count;
    union
    {
        int64_t integer;
        double number;
        const char* string;
        double vector[4];
        void* object;
    } value;
} VornekValue;

/* The callbacks of a native component, each may be null. userdata is the pointer given with the record. */
typedef struct CComponentCallbacks
{
    void (*start)(void* userdata);
    void (*update)(void* userdata);
    /* other: the other entity or null; position and normal: three floats each. */
    void (*collide)(void* userdata, void* other, const float* position, const float* normal, float speed);
    /* Returns the user data of the copy; null refuses the copy. */
    void* (*copy)(void* userdata);
    void (*reserved1)(void* userdata);
    void (*reserved2)(void* userdata);
    /* name: null-terminated UTF-16; args: count values. */
    void (*input)(void* userdata, const uint16_t* name, const VornekValue* args, int32_t count);
} CComponentCallbacks;

#ifdef __cplusplus
}
#endif

#endif
