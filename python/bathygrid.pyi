"""Bathymetry grids for long-wave models: grid files as numpy arrays, and the steps of
rasterimport, gridthin and slopefix as functions."""

import os
from typing import Optional, Tuple, Union

import numpy
import numpy.typing

_Path = Union[str, os.PathLike]
_Pair = Tuple[float, float]
_Stride = Union[int, Tuple[int, int]]

class Error(Exception):
    """A failure of the library, as the programs report it."""

    report: str
    lines: list[str]
    number: int
    context: str
    def __init__(self, report: str, number: int, context: str) -> None: ...

class Grid:
    """Longitudes x, latitudes y (south to north) and depths (ny, nx), row 0 the southern
    row, as numpy arrays over the library's own storage."""

    def __init__(
        self,
        x: numpy.typing.ArrayLike,
        y: numpy.typing.ArrayLike,
        depth: numpy.typing.ArrayLike,
        decimals: int = 2,
    ) -> None: ...
    @property
    def nx(self) -> int: ...
    @property
    def ny(self) -> int: ...
    @property
    def x(self) -> numpy.ndarray: ...
    @property
    def y(self) -> numpy.ndarray: ...
    @property
    def depth(self) -> numpy.ndarray: ...
    decimals: int
    def to_xarray(self) -> "xarray.DataArray": ...  # type: ignore[name-defined]

class FixResult:
    """The corrected grid, the corrections, and the time step with its limiting node."""

    @property
    def grid(self) -> Grid: ...
    @property
    def corrections(self) -> numpy.ndarray: ...
    @property
    def time_step(self) -> float: ...
    @property
    def node(self) -> Optional[Tuple[int, int]]: ...
    @property
    def node_depth(self) -> Optional[float]: ...
    @property
    def node_longitude(self) -> Optional[float]: ...
    @property
    def node_latitude(self) -> Optional[float]: ...

def read_grid(path: _Path, memory: Union[None, int, str] = None) -> Grid: ...
def write_grid(path: _Path, grid: Grid, decimals: Optional[int] = None) -> None: ...
def thin(
    grid: Grid,
    x: Optional[Tuple[int, int]] = None,
    y: Optional[Tuple[int, int]] = None,
    lon: Optional[_Pair] = None,
    lat: Optional[_Pair] = None,
    stride: Optional[_Stride] = None,
) -> Grid: ...
def fix(
    grid: Grid,
    hwave: Union[float, str],
    hmin: Union[float, str],
    thres: Union[float, str],
) -> FixResult: ...
def import_raster(
    source: _Path,
    x: Optional[Tuple[int, int]] = None,
    y: Optional[Tuple[int, int]] = None,
    lon: Optional[_Pair] = None,
    lat: Optional[_Pair] = None,
    stride: Optional[_Stride] = None,
    average: bool = False,
    nodes_at_corners: bool = False,
    band: int = 1,
    allow_network: bool = False,
) -> Grid: ...
