-- Drives neovim's own LSP client against `orvalt lsp`, headless: opens
-- ORVALT_FILE, formats it whole or the range ORVALT_RANGE, and writes the
-- buffer to ORVALT_OUT and the marks it kept to ORVALT_MARKS.
local function fail(message)
  io.stderr:write('nvim_client: ' .. message .. '\n')
  vim.cmd('cquit 3')
end

local env = vim.env
vim.cmd('edit ' .. vim.fn.fnameescape(env.ORVALT_FILE))
local bufnr = vim.api.nvim_get_current_buf()
local client_id = vim.lsp.start_client({
  name = 'orvalt',
  cmd = { env.ORVALT_BIN, 'lsp' },
  root_dir = vim.fn.fnamemodify(env.ORVALT_FILE, ':h'),
  on_exit = function(code) vim.g.orvalt_exit = code end,
})
if not client_id then fail('the server did not start') end
vim.lsp.buf_attach_client(bufnr, client_id)
local client = vim.lsp.get_client_by_id(client_id)
if not vim.wait(5000, function() return client.initialized end, 10) then
  fail('no answer to initialize')
end

-- A mark on each place the test names ({line, byte column}, 0-based): a
-- minimal edit leaves it on the same text.
local ns = vim.api.nvim_create_namespace('orvalt_test')
local marks = vim.fn.json_decode(env.ORVALT_MARK_AT or '[]')
for i, m in ipairs(marks) do
  vim.api.nvim_buf_set_extmark(bufnr, ns, m[1], m[2], { id = i })
end

local options = vim.fn.json_decode(env.ORVALT_OPTIONS or '{}')
if vim.tbl_isempty(options) then options = nil end
if env.ORVALT_RANGE and env.ORVALT_RANGE ~= '' then
  -- {line, byte column} as marks count them: 1-based lines, 0-based columns.
  local r = vim.fn.json_decode(env.ORVALT_RANGE)
  local done = false
  local handler = vim.lsp.handlers['textDocument/rangeFormatting']
  vim.lsp.handlers['textDocument/rangeFormatting'] = function(...)
    handler(...)
    done = true
  end
  vim.lsp.buf.range_formatting(options, { r[1], r[2] }, { r[3], r[4] })
  if not vim.wait(10000, function() return done end, 10) then fail('no answer to rangeFormatting') end
else
  vim.lsp.buf.formatting_sync(options, 10000)
end

local kept = {}
for i = 1, #marks do
  local at = vim.api.nvim_buf_get_extmark_by_id(bufnr, ns, i, {})
  kept[i] = { at[1], at[2] }
end
local f = io.open(env.ORVALT_MARKS, 'w')
f:write(vim.fn.json_encode({ marks = kept, modified = vim.bo.modified }))
f:close()
vim.cmd('write! ' .. vim.fn.fnameescape(env.ORVALT_OUT))

-- shutdown and exit as the protocol says; the server must end with 0.
vim.lsp.stop_client(client_id)
if not vim.wait(5000, function() return vim.g.orvalt_exit ~= nil end, 10) then
  fail('the server did not exit')
end
if vim.g.orvalt_exit ~= 0 then fail('the server exited with ' .. vim.g.orvalt_exit) end
vim.cmd('qall!')
