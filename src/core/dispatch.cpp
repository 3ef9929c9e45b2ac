// Dispatchers and first-call stubs of every dispatched export, generated from
// the export lists of all subsystems (one QX_EXPORT line per export).
#include "core.h"
#include "dispatch.h"

#define QX_PARAMS_0(name) 
#define QX_ARGS_0 
#define QX_PARAMS_1(name) ::qx::ArgOf<decltype(::name), 0> a0
#define QX_ARGS_1 a0
#define QX_PARAMS_2(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1
#define QX_ARGS_2 a0, a1
#define QX_PARAMS_3(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2
#define QX_ARGS_3 a0, a1, a2
#define QX_PARAMS_4(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3
#define QX_ARGS_4 a0, a1, a2, a3
#define QX_PARAMS_5(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4
#define QX_ARGS_5 a0, a1, a2, a3, a4
#define QX_PARAMS_6(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5
#define QX_ARGS_6 a0, a1, a2, a3, a4, a5
#define QX_PARAMS_7(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5, ::qx::ArgOf<decltype(::name), 6> a6
#define QX_ARGS_7 a0, a1, a2, a3, a4, a5, a6
#define QX_PARAMS_8(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5, ::qx::ArgOf<decltype(::name), 6> a6, ::qx::ArgOf<decltype(::name), 7> a7
#define QX_ARGS_8 a0, a1, a2, a3, a4, a5, a6, a7
#define QX_PARAMS_9(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5, ::qx::ArgOf<decltype(::name), 6> a6, ::qx::ArgOf<decltype(::name), 7> a7, ::qx::ArgOf<decltype(::name), 8> a8
#define QX_ARGS_9 a0, a1, a2, a3, a4, a5, a6, a7, a8
#define QX_PARAMS_10(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5, ::qx::ArgOf<decltype(::name), 6> a6, ::qx::ArgOf<decltype(::name), 7> a7, ::qx::ArgOf<decltype(::name), 8> a8, ::qx::ArgOf<decltype(::name), 9> a9
#define QX_ARGS_10 a0, a1, a2, a3, a4, a5, a6, a7, a8, a9
#define QX_PARAMS_11(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5, ::qx::ArgOf<decltype(::name), 6> a6, ::qx::ArgOf<decltype(::name), 7> a7, ::qx::ArgOf<decltype(::name), 8> a8, ::qx::ArgOf<decltype(::name), 9> a9, ::qx::ArgOf<decltype(::name), 10> a10
#define QX_ARGS_11 a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10
#define QX_PARAMS_12(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5, ::qx::ArgOf<decltype(::name), 6> a6, ::qx::ArgOf<decltype(::name), 7> a7, ::qx::ArgOf<decltype(::name), 8> a8, ::qx::ArgOf<decltype(::name), 9> a9, ::qx::ArgOf<decltype(::name), 10> a10, ::qx::ArgOf<decltype(::name), 11> a11
#define QX_ARGS_12 a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11
#define QX_PARAMS_13(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5, ::qx::ArgOf<decltype(::name), 6> a6, ::qx::ArgOf<decltype(::name), 7> a7, ::qx::ArgOf<decltype(::name), 8> a8, ::qx::ArgOf<decltype(::name), 9> a9, ::qx::ArgOf<decltype(::name), 10> a10, ::qx::ArgOf<decltype(::name), 11> a11, ::qx::ArgOf<decltype(::name), 12> a12
#define QX_ARGS_13 a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12
#define QX_PARAMS_14(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5, ::qx::ArgOf<decltype(::name), 6> a6, ::qx::ArgOf<decltype(::name), 7> a7, ::qx::ArgOf<decltype(::name), 8> a8, ::qx::ArgOf<decltype(::name), 9> a9, ::qx::ArgOf<decltype(::name), 10> a10, ::qx::ArgOf<decltype(::name), 11> a11, ::qx::ArgOf<decltype(::name), 12> a12, ::qx::ArgOf<decltype(::name), 13> a13
#define QX_ARGS_14 a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13
#define QX_PARAMS_15(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5, ::qx::ArgOf<decltype(::name), 6> a6, ::qx::ArgOf<decltype(::name), 7> a7, ::qx::ArgOf<decltype(::name), 8> a8, ::qx::ArgOf<decltype(::name), 9> a9, ::qx::ArgOf<decltype(::name), 10> a10, ::qx::ArgOf<decltype(::name), 11> a11, ::qx::ArgOf<decltype(::name), 12> a12, ::qx::ArgOf<decltype(::name), 13> a13, ::qx::ArgOf<decltype(::name), 14> a14
#define QX_ARGS_15 a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14
#define QX_PARAMS_16(name) ::qx::ArgOf<decltype(::name), 0> a0, ::qx::ArgOf<decltype(::name), 1> a1, ::qx::ArgOf<decltype(::name), 2> a2, ::qx::ArgOf<decltype(::name), 3> a3, ::qx::ArgOf<decltype(::name), 4> a4, ::qx::ArgOf<decltype(::name), 5> a5, ::qx::ArgOf<decltype(::name), 6> a6, ::qx::ArgOf<decltype(::name), 7> a7, ::qx::ArgOf<decltype(::name), 8> a8, ::qx::ArgOf<decltype(::name), 9> a9, ::qx::ArgOf<decltype(::name), 10> a10, ::qx::ArgOf<decltype(::name), 11> a11, ::qx::ArgOf<decltype(::name), 12> a12, ::qx::ArgOf<decltype(::name), 13> a13, ::qx::ArgOf<decltype(::name), 14> a14, ::qx::ArgOf<decltype(::name), 15> a15
#define QX_ARGS_16 a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15

#define QX_PARAMS(name, n) QX_PARAMS_##n(name)
#define QX_ARGS(n) QX_ARGS_##n

// Declares the level implementations the table names, the stub, the table and
// the exported dispatcher. The dispatcher reads the level once and calls the
// table entry with the caller's arguments; while the level is -1 that entry is
// the stub, which chooses the level and goes through the table again.
// QX_EXPORT_AS names the implementation function when it is not the export's
// own name (two exports sharing their implementations).
#define QX_EXPORT_AS(name, n, impl, l0, l1, l2, l3, l4)                                     \
    namespace qx {                                                                          \
    namespace l0 { decltype(::name) impl; }                                                 \
    namespace l1 { decltype(::name) impl; }                                                 \
    namespace l2 { decltype(::name) impl; }                                                 \
    namespace l3 { decltype(::name) impl; }                                                 \
    namespace l4 { decltype(::name) impl; }                                                 \
    namespace stubs {                                                                       \
    static ::qx::RetOf<decltype(::name)> QXIP_CALL name(QX_PARAMS(name, n));                \
    }                                                                                       \
    const DispatchTable<decltype(&::name)> tables::name = {                                 \
        {&stubs::name, &l0::impl, &l1::impl, &l2::impl, &l3::impl, &l4::impl}};             \
    ::qx::RetOf<decltype(::name)> QXIP_CALL stubs::name(QX_PARAMS(name, n)) {               \
        chooseProcessorLevel();                                                             \
        return tables::name.slot[loadProcessorLevel() + 1](QX_ARGS(n));                     \
    }                                                                                       \
    }                                                                                       \
    extern "C" QX_ENTRY ::qx::RetOf<decltype(::name)> QXIP_CALL name(QX_PARAMS(name, n)) {  \
        return ::qx::tables::name.slot[::qx::loadProcessorLevel() + 1](QX_ARGS(n));         \
    }
#define QX_EXPORT(name, n, l0, l1, l2, l3, l4) QX_EXPORT_AS(name, n, name, l0, l1, l2, l3, l4)

#include "qx_exports_all.inc"
