"""The Python module against the programs and the front end: the same files byte for byte,
the same time step, failures with their identity, and depths that are the library's own
buffer."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import bathygrid

BUILD = Path(os.environ.get("BATHYGRID_BUILD", "build"))
SOURCE = Path(os.environ.get("BATHYGRID_SOURCE", "."))
EXAMPLE = SOURCE / "examples" / "topobathy.asc"


def program(name):
    folder = "bathygrid" if name == "bathygrid" else name
    return str(BUILD / folder / name)


def dialogue(name, answers, folder):
    """Runs a dialogue program in `folder` with its answers; returns its console."""
    done = subprocess.run([program(name)], input=answers, cwd=folder, capture_output=True,
                          text=True, check=True)
    return done.stdout


def front_end(folder, *arguments):
    done = subprocess.run([program("bathygrid"), *arguments], cwd=folder, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


def raster_text(nx, ny, west=140.0, south=30.0, cell=0.25, hole_every=0):
    """A header-labelled raster of nx x ny cells, heights on both sides of 0."""
    lines = [f"ncols {nx}", f"nrows {ny}", f"xllcorner {west}", f"yllcorner {south}",
             f"cellsize {cell}", "NODATA_value -9999"]
    for j in range(ny):
        row = []
        for i in range(nx):
            k = i + j * nx
            value = -9999 if hole_every and k % hole_every == 0 else (k * 37 % 4001) * 0.73 - 1500
            row.append(f"{value:.2f}")
        lines.append(" ".join(row))
    return "\n".join(lines) + "\n"


@pytest.fixture
def imported(tmp_path):
    """The example raster imported by rasterimport: ex.grd in tmp_path."""
    (tmp_path / "ex.asc").write_text(EXAMPLE.read_text())
    dialogue("rasterimport", "ex.asc\nex.grd\n", tmp_path)
    return tmp_path / "ex.grd"


def odd_grids(folder):
    """Grid files of the programs in layouts that test the reader and the writer: one node,
    one row, one column, rows longer than a record of 4500 values, the four decimals of
    slopefix, a grid thinned at strides."""
    made = []
    for name, nx, ny in [("one", 1, 1), ("row", 7, 1), ("column", 1, 6), ("wide", 4601, 2)]:
        (folder / f"{name}.asc").write_text(raster_text(nx, ny))
        dialogue("rasterimport", f"{name}.asc\n{name}.grd\n", folder)
        made.append(folder / f"{name}.grd")
    (folder / "r.asc").write_text(raster_text(37, 23, west=-10.5, hole_every=11))
    dialogue("rasterimport", "r.asc\nr.grd\n", folder)
    dialogue("gridthin", "r.grd\n3\n2\n36\n2\n1\n23\n", folder)
    made.append(folder / "r.grd")
    made.append(folder / "r.grd.s")
    dialogue("slopefix", "2\n5\n0.3\nr.grd\n", folder)
    (folder / "Bat.corrected").rename(folder / "fixed.grd")
    made.append(folder / "fixed.grd")
    return made


def test_write_grid_of_read_grid_gives_the_file_back_byte_for_byte(tmp_path):
    for path in odd_grids(tmp_path):
        grid = bathygrid.read_grid(path)
        bathygrid.write_grid(tmp_path / "again.grd", grid)
        assert (tmp_path / "again.grd").read_bytes() == path.read_bytes(), path.name
    fixed = bathygrid.read_grid(tmp_path / "fixed.grd")
    assert fixed.decimals == 4
    assert (fixed.nx, fixed.ny, fixed.depth.shape) == (37, 23, (23, 37))


def test_the_arrays_are_the_grids_storage_rows_from_the_south(imported):
    grid = bathygrid.read_grid(imported)
    depth = grid.depth
    assert depth.dtype == np.float64 and depth.shape == (grid.ny, grid.nx)
    assert np.shares_memory(depth, grid.depth), "each access is a view of one buffer"
    assert not depth.flags.owndata
    # The file lists the northern row first; row 0 of the array is the southern one.
    rows = imported.read_text().split("\n")[1 + grid.nx + grid.ny:]
    assert float(rows[0].split()[0]) == depth[-1, 0]
    assert float(rows[grid.ny - 1].split()[0]) == depth[0, 0]
    assert grid.y[0] < grid.y[-1] and grid.x[0] < grid.x[-1]
    # A change through the array is a change of the grid the library writes.
    depth[0, 0] = 1234.5
    bathygrid.write_grid(imported.parent / "changed.grd", grid)
    changed = (imported.parent / "changed.grd").read_text().split("\n")[1 + grid.nx + grid.ny:]
    assert changed[grid.ny - 1].split()[0] == "1234.50"
    # The arrays keep the grid alive.
    x, kept = grid.x, grid.x.copy()
    del grid, depth
    np.testing.assert_array_equal(x, kept)


def test_fix_gives_slopefixs_grid_and_time_step(imported):
    console = dialogue("slopefix", f"2\n5\n0.3\n{imported.name}\n", imported.parent)
    grid = bathygrid.read_grid(imported)
    before = grid.depth.copy()
    fixed = bathygrid.fix(grid, hwave=2, hmin=5, thres=0.3)
    np.testing.assert_array_equal(grid.depth, before)
    bathygrid.write_grid(imported.parent / "fixed.grd", fixed.grid)
    assert ((imported.parent / "fixed.grd").read_bytes()
            == (imported.parent / "Bat.corrected").read_bytes())
    # Maximum dt= and its node, as slopefix reports them; the corrections it numbers.
    step = [line for line in console.splitlines() if "Maximum dt=" in line][0]
    assert np.float32(fixed.time_step) == np.float32(float(step.split("=")[1]))
    node = [line for line in console.splitlines() if "i,j=" in line and "depth" in line][0]
    assert fixed.node == tuple(int(v) for v in node.split("i,j=")[1].split())
    numbered = [line for line in console.splitlines() if " point: i,j=" in line]
    assert len(fixed.corrections) == len(numbered) > 0
    first = numbered[0].split("i,j=")[1].split()
    assert (fixed.corrections[0]["i"], fixed.corrections[0]["j"]) == tuple(map(int, first))
    assert set(fixed.corrections["axis"]) <= {"x", "y"}
    assert fixed.node_depth == fixed.grid.depth[fixed.node[1] - 1, fixed.node[0] - 1]


def test_thin_and_import_raster_equal_their_subcommands(imported):
    folder = imported.parent
    grid = bathygrid.read_grid(imported)
    cases = [
        (dict(x=(61, 220), y=(1, 60)), ["--x", "61:220", "--y", "1:60"]),
        (dict(lon=(-125, -122.35), lat=(48.02, 49), stride=(2, 3)),
         ["--lon=-125:-122.35", "--lat", "48.02:49", "--stride", "2,3"]),
        (dict(stride=4), ["--stride", "4"]),
    ]
    for arguments, options in cases:
        front_end(folder, "thin", imported.name, *options, "-o", "thin.grd")
        bathygrid.write_grid(folder / "mine.grd", bathygrid.thin(grid, **arguments))
        assert (folder / "mine.grd").read_bytes() == (folder / "thin.grd").read_bytes(), options
    (folder / "globe.asc").write_text(raster_text(72, 9, west=-180, south=-22.5, cell=5,
                                                  hole_every=7))
    for arguments, options in [
        ({}, []),
        (dict(lon=(166, -171), lat=(-10, 10), stride=2),
         ["--lon=166:-171", "--lat=-10:10", "--stride", "2"]),
        (dict(stride=3, average=True), ["--stride", "3", "--average"]),
        (dict(nodes_at_corners=True, x=(3, 40)), ["--nodes-at-corners", "--x", "3:40"]),
    ]:
        front_end(folder, "import", "globe.asc", *options, "-o", "import.grd")
        made = bathygrid.import_raster(folder / "globe.asc", **arguments)
        bathygrid.write_grid(folder / "mine.grd", made)
        assert (folder / "mine.grd").read_bytes() == (folder / "import.grd").read_bytes(), options


def test_failures_raise_error_with_their_identity(tmp_path):
    (tmp_path / "short.grd").write_text("3 2\n10\n11\n12\n-4\n-5\n1 2 3\n")
    with pytest.raises(bathygrid.Error) as raised:
        bathygrid.read_grid(tmp_path / "short.grd")
    assert (raised.value.number, raised.value.context) == (-1, "list in")
    assert raised.value.lines[0] == "list in: end of file"
    assert raised.value.lines[1] == f"apparent state: unit 1 named {tmp_path / 'short.grd'}"
    (tmp_path / "text.grd").write_text("3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 five 6\n")
    with pytest.raises(bathygrid.Error) as raised:
        bathygrid.read_grid(tmp_path / "text.grd")
    assert (raised.value.number, raised.value.context) == (112, "invalid number")
    with pytest.raises(bathygrid.Error) as raised:
        bathygrid.read_grid(tmp_path / "nosuch.grd")
    assert (raised.value.number, raised.value.context) == (2, "open")
    # The library is ready for the next call after a failure.
    (tmp_path / "g.grd").write_text("3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n")
    assert bathygrid.read_grid(tmp_path / "g.grd").depth.tolist() == [[4, 5, 6], [1, 2, 3]]


def test_bad_arguments_raise_value_and_type_errors(tmp_path):
    (tmp_path / "g.grd").write_text("3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n")
    grid = bathygrid.read_grid(tmp_path / "g.grd")
    refused = [
        (ValueError, lambda: bathygrid.thin(grid, lon=(100, 110))),
        (ValueError, lambda: bathygrid.thin(grid, lat=(-4, -5))),
        (ValueError, lambda: bathygrid.thin(grid, x=(1, 4))),
        (ValueError, lambda: bathygrid.thin(grid, x=(1, 2), lon=(10, 11))),
        (ValueError, lambda: bathygrid.thin(grid, stride=0)),
        (TypeError, lambda: bathygrid.thin(grid, x=3)),
        (TypeError, lambda: bathygrid.thin(grid, lon=("a", "b"))),
        (ValueError, lambda: bathygrid.fix(grid, 2, 5, 0)),
        (ValueError, lambda: bathygrid.fix(grid, 2, -1, 0.3)),
        (ValueError, lambda: bathygrid.fix(grid, 2, 5, "0,3")),
        (ValueError, lambda: bathygrid.fix(grid, 1e39, 5, 0.3)),
        (TypeError, lambda: bathygrid.read_grid(3)),
        (MemoryError, lambda: bathygrid.read_grid(tmp_path / "g.grd", memory=16)),
        (ValueError, lambda: bathygrid.write_grid(tmp_path / "o.grd", grid, decimals=3)),
        (ValueError, lambda: bathygrid.Grid([1, 2], [3], [[1, 2, 3]])),
        (OSError, lambda: bathygrid.import_raster(tmp_path / "nosuch.tif")),
        (ValueError, lambda: bathygrid.import_raster(tmp_path / "g.grd", stride=2, average=True,
                                                     nodes_at_corners=True)),
    ]
    for error, call in refused:
        with pytest.raises(error):
            call()
    assert not (tmp_path / "o.grd").exists()


def test_a_grid_made_in_python_is_written_and_read_back(tmp_path):
    x = np.array([140.0, 140.5, 141.0])
    y = np.array([30.0, 30.5])
    depth = np.array([[10.25, -3.5, 0.0], [1500.0, 22.125, 7.0]])
    grid = bathygrid.Grid(x, y, depth)
    bathygrid.write_grid(tmp_path / "made.grd", grid)
    back = bathygrid.read_grid(tmp_path / "made.grd")
    np.testing.assert_array_equal(back.x, x)
    np.testing.assert_array_equal(back.y, y)
    np.testing.assert_array_equal(back.depth, np.round(depth, 2))


def test_to_xarray_keeps_the_coordinates(imported):
    xarray = pytest.importorskip("xarray")
    grid = bathygrid.read_grid(imported)
    array = grid.to_xarray()
    assert isinstance(array, xarray.DataArray)
    assert array.dims == ("lat", "lon")
    np.testing.assert_array_equal(array["lon"].values, grid.x)
    np.testing.assert_array_equal(array.values, grid.depth)


def test_a_failed_write_leaves_the_previous_file(tmp_path):
    out = tmp_path / "out.grd"
    out.write_text("the previous grid\n")
    # A depth wider than the file's field of ten characters fails as the row is written.
    grid = bathygrid.Grid([10.0, 11.0], [40.0], [[5.0, 1e9]])
    with pytest.raises(bathygrid.Error) as raised:
        bathygrid.write_grid(out, grid)
    assert raised.value.context == "field overflow"
    assert out.read_text() == "the previous grid\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.grd"]
    # The library is ready for the next write.
    grid.depth[0, 1] = 2.5
    bathygrid.write_grid(out, grid)
    assert out.read_text().endswith("      5.00      2.50\n")
