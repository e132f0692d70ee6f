// rasterimport: turns a header-labelled elevation raster into a grid file, replacing
// no-data values by 0 and negating heights into depths.
#include "gridio/fieldread.h"
#include "gridio/fieldwrite.h"
#include "gridio/frame.h"
#include "rasterimport/text_import.h"

using namespace gridio;

namespace {

void body() {
    rasterimport::TextImport import;
    NameField name{};
    prompt(" Bathymetry filename: ");
    read_name_field(name);
    import.read(std::string_view(name.data(), name.size()));
    prompt("Nerivale bathymetry filename: ");
    read_name_field(name);
    import.write(std::string_view(name.data(), name.size()));
}

}  // namespace

int main() {
    run_program(body);
}
