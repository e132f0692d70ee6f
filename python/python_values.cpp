/*
 * Turns the Python arguments into the text that the front end's option readers parse, so a Python
 * call is checked by the same rules as the command line. Numbers become their repr and pairs
 * become "A:B"; wrong Python types raise TypeError before any reading, and a reader's UsageError
 * comes back as ValueError with the leading "--" dropped.
 */
#include "python/python_values.h"

#include <algorithm>

namespace bathygrid_python {

namespace {

// A number as its shortest text: what a user would type for it.
std::string typed(const py::handle& value, const char* name) {
    // bool is refused by name because Python's bool is a subclass of int, so True would otherwise
    // pass as 1.
    if (py::isinstance<py::bool_>(value) ||
        !(py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value)))
        throw py::type_error(std::string(name) + " takes numbers, not " +
                             py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    // repr keeps the number as typed, so 3 gives "3" and 2.5 gives "2.5".
    return py::repr(value).cast<std::string>();
}

// "A:B" of a pair (A, B) of numbers.
std::string pair_text(const py::handle& pair, const char* name) {
    // A str is itself a sequence, so without this check "ab" would pass as a pair of length 2.
    if (!py::isinstance<py::sequence>(pair) || py::isinstance<py::str>(pair) || py::len(pair) != 2)
        throw py::type_error(std::string(name) + " takes a pair (first, last)");
    const py::sequence items = py::reinterpret_borrow<py::sequence>(pair);
    return typed(items[0], name) + ":" + typed(items[1], name);
}

}  // namespace

std::string as_argument_message(const std::string& message) {
    // rfind from position 0 only tests for the prefix, so "--lon ..." becomes "lon ..." while a
    // message without it is returned unchanged.
    return message.rfind("--", 0) == 0 ? message.substr(2) : message;
}

std::string path_of(const py::handle& path) {
    const py::object text = py::module_::import("os").attr("fspath")(path);
    if (!py::isinstance<py::str>(text)) throw py::type_error("a path must be str or os.PathLike");
    return text.cast<std::string>();
}

bathygrid::ThinOptions thin_options(const py::object& x, const py::object& y, const py::object& lon,
                                    const py::object& lat, const py::object& stride, bool average) {
    bathygrid::ThinOptions t;
    t.average = average;
    refused_as_value_error([&] {
        if (!stride.is_none()) {
            // N, or (NX, NY) as the front end's "NX,NY".
            std::string text = py::isinstance<py::sequence>(stride) ? pair_text(stride, "stride")
                                                                    : typed(stride, "stride");
            // A stride pair (2, 3) becomes "2:3" and then "2,3", the form read_strides reads.
            std::replace(text.begin(), text.end(), ':', ',');
            bathygrid::read_strides(text, t);
        }
        if (!x.is_none()) t.x = bathygrid::read_indices(pair_text(x, "x"), "--x");
        if (!y.is_none()) t.y = bathygrid::read_indices(pair_text(y, "y"), "--y");
        if (!lon.is_none()) t.lon = bathygrid::read_longitudes(pair_text(lon, "lon"));
        if (!lat.is_none()) t.lat = bathygrid::read_latitudes(pair_text(lat, "lat"));
        // Runs only after every given field is set, so it checks the options together rather than
        // one at a time.
        bathygrid::check_window_options(t);
        return 0;
    });
    return t;
}

bathygrid::Answer answer_of(const py::handle& value, const char* name) {
    // A str skips typed, so text such as "1e-3" reaches read_answer exactly as given.
    const std::string text =
        py::isinstance<py::str>(value) ? value.cast<std::string>() : typed(value, name);
    const std::string option = std::string("--") + name;
    return refused_as_value_error([&] { return bathygrid::read_answer(text, option.c_str()); });
}

}  // namespace bathygrid_python
