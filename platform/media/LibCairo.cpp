// cairo, opened on first use (see SharedLibrary.h): drawing for the generator, the colour picker,
// custom-drawn views and printing. A decode draws nothing, so cairo and everything it pulls in
// (fonts, X11) is not loaded for one. A function of cairo used anywhere in the application needs
// its line here.
#include <cairo-pdf.h>
#include <cairo.h>

#include "platform/foundation/SharedLibrary.h"

// Every bare cairo token later in this file stands for the shared library handle that
// sharedLibrary gives for Library::Cairo, so each line below names its library in one word. The
// define comes after the includes, so cairo.h and cairo-pdf.h are read unchanged; their names such
// as cairo_t or cairo_create are whole other tokens and are not touched by it. It is not
// undefined, so it holds to the end of this file only.
#define cairo ::platform::sharedLibrary(::platform::Library::Cairo)

// Each line copies a function's declaration from cairo.h or cairo-pdf.h: its name, then its
// parameter list, then those parameters' names again in the same order as the arguments passed on.
// A procedure returns void. A function's line also gives its return type and, last, the value it
// yields when cairo cannot be loaded, as the message given for cairo_status_to_string shows. A
// missing library then reads as a null pointer, a zero size, CAIRO_FORMAT_INVALID or
// CAIRO_STATUS_NO_MEMORY. For example, cairo_status returns CAIRO_STATUS_NO_MEMORY, and
// cairo_status_to_string of that gives "the drawing library cannot be loaded" instead of cairo's
// own text.
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_arc,
                          (cairo_t * cr, double xc, double yc, double radius, double angle1, double angle2),
                          (cr, xc, yc, radius, angle1, angle2))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_clip, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_close_path, (cairo_t * cr), (cr))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_t*, cairo_create, (cairo_surface_t * target), (target), nullptr)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_destroy, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_device_to_user, (cairo_t * cr, double* x, double* y), (cr, x, y))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_fill, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_fill_preserve, (cairo_t * cr), (cr))
TESMORA_LIBRARY_FUNCTION(cairo, int, cairo_format_stride_for_width, (cairo_format_t format, int width), (format, width),
                         0)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_get_matrix, (cairo_t * cr, cairo_matrix_t* matrix), (cr, matrix))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_pattern_t*, cairo_get_source, (cairo_t * cr), (cr), nullptr)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_identity_matrix, (cairo_t * cr), (cr))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_surface_t*, cairo_image_surface_create,
                         (cairo_format_t format, int width, int height), (format, width, height), nullptr)
TESMORA_LIBRARY_FUNCTION(cairo, cairo_surface_t*, cairo_image_surface_create_for_data,
                         (unsigned char* data, cairo_format_t format, int width, int height, int stride),
                         (data, format, width, height, stride), nullptr)
TESMORA_LIBRARY_FUNCTION(cairo, cairo_surface_t*, cairo_image_surface_create_from_png_stream,
                         (cairo_read_func_t read_func, void* closure), (read_func, closure), nullptr)
TESMORA_LIBRARY_FUNCTION(cairo, unsigned char*, cairo_image_surface_get_data, (cairo_surface_t * surface), (surface),
                         nullptr)
TESMORA_LIBRARY_FUNCTION(cairo, int, cairo_image_surface_get_height, (cairo_surface_t * surface), (surface), 0)
TESMORA_LIBRARY_FUNCTION(cairo, int, cairo_image_surface_get_stride, (cairo_surface_t * surface), (surface), 0)
TESMORA_LIBRARY_FUNCTION(cairo, int, cairo_image_surface_get_width, (cairo_surface_t * surface), (surface), 0)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_line_to, (cairo_t * cr, double x, double y), (cr, x, y))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_mask_surface,
                          (cairo_t * cr, cairo_surface_t* surface, double surface_x, double surface_y),
                          (cr, surface, surface_x, surface_y))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_move_to, (cairo_t * cr, double x, double y), (cr, x, y))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_new_path, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_paint, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_paint_with_alpha, (cairo_t * cr, double alpha), (cr, alpha))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_pattern_add_color_stop_rgba,
                          (cairo_pattern_t * pattern, double offset, double red, double green, double blue,
                           double alpha),
                          (pattern, offset, red, green, blue, alpha))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_pattern_t*, cairo_pattern_create_linear,
                         (double x0, double y0, double x1, double y1), (x0, y0, x1, y1), nullptr)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_pattern_destroy, (cairo_pattern_t * pattern), (pattern))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_pattern_set_extend, (cairo_pattern_t * pattern, cairo_extend_t extend),
                          (pattern, extend))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_pattern_set_filter, (cairo_pattern_t * pattern, cairo_filter_t filter),
                          (pattern, filter))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_surface_t*, cairo_pdf_surface_create,
                         (const char* filename, double width_in_points, double height_in_points),
                         (filename, width_in_points, height_in_points), nullptr)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_pop_group_to_source, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_push_group, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_rectangle, (cairo_t * cr, double x, double y, double width, double height),
                          (cr, x, y, width, height))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_reset_clip, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_restore, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_save, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_scale, (cairo_t * cr, double sx, double sy), (cr, sx, sy))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_antialias, (cairo_t * cr, cairo_antialias_t antialias), (cr, antialias))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_line_width, (cairo_t * cr, double width), (cr, width))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_matrix, (cairo_t * cr, const cairo_matrix_t* matrix), (cr, matrix))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_operator, (cairo_t * cr, cairo_operator_t op), (cr, op))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_source, (cairo_t * cr, cairo_pattern_t* source), (cr, source))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_source_rgb, (cairo_t * cr, double red, double green, double blue),
                          (cr, red, green, blue))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_source_rgba,
                          (cairo_t * cr, double red, double green, double blue, double alpha),
                          (cr, red, green, blue, alpha))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_source_surface, (cairo_t * cr, cairo_surface_t* surface, double x, double y),
                          (cr, surface, x, y))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_show_page, (cairo_t * cr), (cr))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_status_t, cairo_status, (cairo_t * cr), (cr), CAIRO_STATUS_NO_MEMORY)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_stroke, (cairo_t * cr), (cr))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_surface_destroy, (cairo_surface_t * surface), (surface))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_surface_finish, (cairo_surface_t * surface), (surface))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_surface_flush, (cairo_surface_t * surface), (surface))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_surface_mark_dirty, (cairo_surface_t * surface), (surface))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_status_t, cairo_surface_status, (cairo_surface_t * surface), (surface),
                         CAIRO_STATUS_NO_MEMORY)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_translate, (cairo_t * cr, double tx, double ty), (cr, tx, ty))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_status_t, cairo_surface_write_to_png_stream,
                         (cairo_surface_t * surface, cairo_write_func_t write_func, void* closure),
                         (surface, write_func, closure), CAIRO_STATUS_NO_MEMORY)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_rotate, (cairo_t * cr, double angle), (cr, angle))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_stroke_preserve, (cairo_t * cr), (cr))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_pattern_t*, cairo_pattern_create_for_surface, (cairo_surface_t * surface),
                         (surface), nullptr)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_line_cap, (cairo_t * cr, cairo_line_cap_t line_cap), (cr, line_cap))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_line_join, (cairo_t * cr, cairo_line_join_t line_join), (cr, line_join))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_fill_rule, (cairo_t * cr, cairo_fill_rule_t fill_rule), (cr, fill_rule))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_curve_to,
                          (cairo_t * cr, double x1, double y1, double x2, double y2, double x3, double y3),
                          (cr, x1, y1, x2, y2, x3, y3))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_rel_line_to, (cairo_t * cr, double dx, double dy), (cr, dx, dy))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_mask, (cairo_t * cr, cairo_pattern_t* pattern), (cr, pattern))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_pattern_t*, cairo_pattern_create_rgba,
                         (double red, double green, double blue, double alpha), (red, green, blue, alpha), nullptr)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_pattern_set_matrix, (cairo_pattern_t * pattern, const cairo_matrix_t* matrix),
                          (pattern, matrix))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_surface_t*, cairo_surface_reference, (cairo_surface_t * surface), (surface),
                         nullptr)
TESMORA_LIBRARY_FUNCTION(cairo, cairo_t*, cairo_reference, (cairo_t * cr), (cr), nullptr)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_user_to_device, (cairo_t * cr, double* x, double* y), (cr, x, y))
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_clip_preserve, (cairo_t * cr), (cr))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_pattern_t*, cairo_pattern_create_radial,
                         (double cx0, double cy0, double radius0, double cx1, double cy1, double radius1),
                         (cx0, cy0, radius0, cx1, cy1, radius1), nullptr)
TESMORA_LIBRARY_FUNCTION(cairo, cairo_pattern_t*, cairo_pattern_reference, (cairo_pattern_t * pattern), (pattern),
                         nullptr)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_push_group_with_content, (cairo_t * cr, cairo_content_t content), (cr, content))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_pattern_t*, cairo_pop_group, (cairo_t * cr), (cr), nullptr)
TESMORA_LIBRARY_PROCEDURE(cairo, cairo_set_dash, (cairo_t * cr, const double* dashes, int num_dashes, double offset),
                          (cr, dashes, num_dashes, offset))
TESMORA_LIBRARY_FUNCTION(cairo, cairo_surface_t*, cairo_get_target, (cairo_t * cr), (cr), nullptr)
TESMORA_LIBRARY_FUNCTION(cairo, cairo_format_t, cairo_image_surface_get_format, (cairo_surface_t * surface), (surface),
                         CAIRO_FORMAT_INVALID)
TESMORA_LIBRARY_FUNCTION(cairo, const char*, cairo_status_to_string, (cairo_status_t status), (status),
                         "the drawing library cannot be loaded")
