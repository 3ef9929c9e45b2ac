// Dispatch tables: six entries per dispatched export, the first-call stub and
// the implementations of levels 0 to 4. Every table is declared here from the
// export lists so that tests can call any level's implementation directly.
#ifndef QX_CORE_DISPATCH_H
#define QX_CORE_DISPATCH_H

#include "platform.h"

namespace qx {

template <class Fn>
struct DispatchTable {
    Fn slot[6];
    // The implementation of a level (0 to 4).
    Fn level(int32_t lvl) const { return slot[lvl + 1]; }
};

namespace detail {
template <int I, class... A>
struct Nth;
template <class H, class... T>
struct Nth<0, H, T...> { using type = H; };
template <int I, class H, class... T>
struct Nth<I, H, T...> { using type = typename Nth<I - 1, T...>::type; };

template <class F, int I>
struct ArgOf;
template <class R, class... A, int I>
struct ArgOf<R QXIP_CALL(A...), I> { using type = typename Nth<I, A...>::type; };
template <class F>
struct RetOf;
template <class R, class... A>
struct RetOf<R QXIP_CALL(A...)> { using type = R; };
}  // namespace detail

template <class F, int I>
using ArgOf = typename detail::ArgOf<F, I>::type;
template <class F>
using RetOf = typename detail::RetOf<F>::type;

namespace tables {
#define QX_EXPORT(name, arity, l0, l1, l2, l3, l4) extern const DispatchTable<decltype(&::name)> name;
#define QX_EXPORT_AS(name, arity, impl, l0, l1, l2, l3, l4) extern const DispatchTable<decltype(&::name)> name;
#include "qx_exports_all.inc"
#undef QX_EXPORT
#undef QX_EXPORT_AS
}  // namespace tables

}  // namespace qx

#endif
