"""vellox: the Vellox library's exports from Python, over ctypes.

    import vellox

    with vellox.open() as v:
        for adapter in v.adapters():
            print(adapter.position, adapter.mac, adapter.description, adapter.pan)
        for device in v.discover(1.0):
            print(device.mac, device.name, [sub.name for sub in device.subelements])

Every failing result raises vellox.VelloxError. Blocks the library hands
out are copied and given back at once; vellox.block_counts() counts them.
"""

from .blocks import BlockCounts, block_counts
from .device_lists import ConnectedDevice, DeviceList, DiscoveredDevice, read_connected, read_discovered
from .errors import VelloxError, result_code, result_description, result_name
from .events import ANY_ADAPTER, DEVICE_CONNECTED, DEVICE_DISCONNECTED, DEVICE_FOUND, Event
from .ies import Subelement, WfdIes, decode_wfd_ies
from .records import LayoutError
from .session import Adapter, Capabilities, Vellox, VelloxWarning, open

__all__ = [
    "ANY_ADAPTER", "Adapter", "BlockCounts", "Capabilities", "ConnectedDevice", "DEVICE_CONNECTED",
    "DEVICE_DISCONNECTED", "DEVICE_FOUND", "DeviceList", "DiscoveredDevice", "Event", "LayoutError",
    "Subelement", "Vellox", "VelloxError", "VelloxWarning", "WfdIes", "block_counts", "decode_wfd_ies", "open",
    "read_connected", "read_discovered", "result_code", "result_description", "result_name",
]
