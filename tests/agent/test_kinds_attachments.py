"""MCP servers, laboratories and the client MCP configuration as an agent kind
reads them from buffered Python data and writes them back."""
import pytest

import _conversion_testing as t
from helpers import Err, check_exact

IMAGE = {"containerfile": "FROM x"}


@pytest.mark.parametrize("value, expected", [
    ({"url": "u"}, {"url": "u", "authorization": False}),
    (["u", True], {"url": "u", "authorization": True}),
    (("u",), {"url": "u", "authorization": False}),
    ({"url": "u", "other": {1, 2}}, {"url": "u", "authorization": False}),
    ({b"url": b"u"}, {"url": "u", "authorization": False}),
    ([], Err("invalid length 0, expected struct McpServer with 2 elements")),
    (["u", True, 1], Err("invalid length 3, expected 2 elements in sequence")),
    ({"url": "u", "authorization": None}, Err("invalid type: unit value, expected a boolean")),
    (["u", None], Err("invalid type: unit value, expected a boolean")),
    ({"url": "u", "authorization": 1}, Err("invalid type: integer `1`, expected a boolean")),
    ({"authorization": True}, Err("missing field `url`")),
    ({"url": 5}, Err("invalid type: integer `5`, expected a string")),
    ("u", Err('invalid type: string "u", expected struct McpServer')),
])
def test_mcp_server(value, expected):
    check_exact(t.mcp_server, value, expected)


@pytest.mark.parametrize("value, expected", [
    ({"image": IMAGE, "env": [["A", "1"], ("A", "2")]}, {"image": IMAGE, "env": [("A", "1"), ("A", "2")]}),
    ({"image": IMAGE, "env": None, "cwd": None}, {"image": IMAGE}),
    ({"image": IMAGE, "env": []}, {"image": IMAGE, "env": []}),
    ([IMAGE], {"image": IMAGE}),
    ([IMAGE, None, "/work"], {"image": IMAGE, "cwd": "/work"}),
    ([], Err("invalid length 0, expected struct Laboratory with 3 elements")),
    ({"image": IMAGE, "env": {"A": "1"}}, Err("invalid type: map, expected a sequence")),
    ({"image": IMAGE, "env": [["A"]]}, Err("invalid length 1, expected an array of length 2")),
    ({"image": IMAGE, "env": [["A", "1", "x"]]}, Err("invalid length 3, expected 2 elements in sequence")),
    ({"image": IMAGE, "env": [{"A": "1"}]}, Err("invalid type: map, expected an array of length 2")),
    ({"cwd": "/"}, Err("missing field `image`")),
    ({"image": {"name": "n"}}, Err("data did not match any variant of untagged enum LaboratoryImage")),
])
def test_laboratory(value, expected):
    check_exact(t.laboratory, value, expected)


PLUGIN = {"owner": "o", "name": "n", "version": "1", "executable": True}


@pytest.mark.parametrize("value, expected", [
    ({}, {}),
    ([], {}),
    ({"kestrune": None, "plugins": []}, {}),
    ({"kestrune": False}, {"kestrune": False}),
    ({"plugins": [["o", "n", "1"]]}, {"plugins": [PLUGIN]}),
    ({"plugins": [{"owner": "o", "name": "n", "version": "1", "mcp_servers": []}]},
     {"plugins": [dict(PLUGIN, mcp_servers=[])]}),
    ({"plugins": [dict(PLUGIN, mcp_servers=[{"name": "s", "arguments": {"a": "1", "b": None}}])]},
     {"plugins": [dict(PLUGIN, mcp_servers=[{"name": "s", "arguments": {"a": "1", "b": None}}])]}),
    ({"tools": [("o", "n", "1")]}, {"tools": [{"owner": "o", "name": "n", "version": "1"}]}),
    ({"plugins": None}, Err("invalid type: unit value, expected a sequence")),
    ({"plugins": [["o", "n"]]}, Err("invalid length 2, expected struct ClientKestruneMcpPluginEntry with 5 elements")),
    ({"plugins": [["o", "n", "1", True, None, None]]}, Err("invalid length 6, expected 5 elements in sequence")),
    ({"plugins": [dict(PLUGIN, executable=None)]}, Err("invalid type: unit value, expected a boolean")),
    ({"plugins": [dict(PLUGIN, mcp_servers=[{"name": "s", "arguments": ["a"]}])]},
     Err("invalid type: sequence, expected a map")),
    ({"tools": [{"owner": "o", "name": "n"}]}, Err("missing field `version`")),
    ({"tools": [{"name": "n"}]}, Err("missing field `owner`")),
    ({"tools": [["o", "n"]]}, Err("invalid length 2, expected struct ClientKestruneMcpEntry with 3 elements")),
    ({"tools": [["o", "n", "1", "x"]]}, Err("invalid length 4, expected 3 elements in sequence")),
    ([None, [], [], None], Err("invalid length 4, expected 3 elements in sequence")),
    ("x", Err('invalid type: string "x", expected struct ClientKestruneMcp')),
])
def test_client_kestrune_mcp(value, expected):
    check_exact(t.client_kestrune_mcp, value, expected)
