// Linked into every test program. Under the sanitizers, an allocation that cannot be made fails as it does in a
// plain build (null from malloc, std::bad_alloc from new) instead of stopping the program: tests ask for impossible
// sizes on purpose to check that the engine reports them.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}
