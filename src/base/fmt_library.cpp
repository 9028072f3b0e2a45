// fmt's compiled part, built once here and linked with quenda_base.
//
// fmt's headers either carry this part into every unit that includes them (FMT_HEADER_ONLY,
// some 8 s of compiler time a unit) or leave it to a library. Debian ships that library only as
// libfmt.so, a shared C++ library that quenda keeps out of its start-up (cmake/Dependencies.cmake),
// so this unit is the library: the same code from the same headers, compiled once per build.
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {

// The templates that format.h declares and only format-inl.h defines, for the types the
// headers use them with.
template FMT_API auto dragonbox::to_decimal(float x) noexcept -> dragonbox::decimal_fp<float>;
template FMT_API auto dragonbox::to_decimal(double x) noexcept -> dragonbox::decimal_fp<double>;

#ifndef FMT_STATIC_THOUSANDS_SEPARATOR
template FMT_API locale_ref::locale_ref(const std::locale& loc);
template FMT_API auto locale_ref::get<std::locale>() const -> std::locale;
#endif

template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<wchar_t>;
template FMT_API auto decimal_point_impl(locale_ref) -> char;
template FMT_API auto decimal_point_impl(locale_ref) -> wchar_t;

}  // namespace detail
FMT_END_NAMESPACE
