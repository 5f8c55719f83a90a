// The board in a browser. Every text from the server goes into the page as
// text (textContent), never as markup.
'use strict';

const POLL_MS = 1000;  // the server's kPagePollInterval
const SEP = '\\';

const state = {
  root: '',
  people: [],          // [{name, organisation: [], leaf, place}] in table order
  etag: null,
  rootEtag: null,
  selected: '',        // organisation path of the selected node ('' = root)
  collapsed: new Set(),
  sortKey: null,       // 'leaf' | 'org' | 'place' | null (table order)
  sortDir: 1,
  filter: '',
};

const $ = (id) => document.getElementById(id);
const collator = new Intl.Collator('ja');
const numbers = new Intl.NumberFormat('ja-JP');

function orgPath(p) { return p.organisation.join(SEP); }

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

// ---- tree ----

function buildTree() {
  const top = { name: state.root, path: '', children: new Map() };
  for (const p of state.people) {
    let node = top;
    const parts = [];
    for (const part of p.organisation) {
      parts.push(part);
      if (!node.children.has(part)) {
        node.children.set(part, { name: part, path: parts.join(SEP), children: new Map() });
      }
      node = node.children.get(part);
    }
  }
  return top;
}

function renderNode(node, isRoot) {
  const li = el('li');
  li.setAttribute('role', 'treeitem');
  const row = el('div', 'node');
  row.dataset.path = node.path;
  const kids = [...node.children.values()].sort((a, b) => collator.compare(a.name, b.name));
  const twisty = el('span', 'twisty', kids.length ? (state.collapsed.has(node.path) ? '▸' : '▾') : '');
  row.append(twisty, el('span', 'label', isRoot ? node.name : node.name));
  if (node.path === state.selected) row.classList.add('selected');
  twisty.addEventListener('click', (ev) => {
    ev.stopPropagation();
    if (state.collapsed.has(node.path)) state.collapsed.delete(node.path);
    else state.collapsed.add(node.path);
    renderTree();
  });
  row.addEventListener('click', () => {
    state.selected = node.path;
    renderTree();
    renderList();
  });
  li.append(row);
  if (kids.length) {
    if (state.collapsed.has(node.path)) li.classList.add('collapsed');
    const ul = el('ul');
    ul.setAttribute('role', 'group');
    for (const k of kids) ul.append(renderNode(k, false));
    li.append(ul);
  }
  return li;
}

function renderTree() {
  const top = buildTree();
  // An organisation nobody belongs to any more: show everyone.
  if (state.selected && !findNode(top, state.selected)) state.selected = '';
  const tree = $('tree');
  tree.replaceChildren(renderNode(top, true));
}

function findNode(node, path) {
  if (node.path === path) return node;
  for (const k of node.children.values()) {
    if (path === k.path || path.startsWith(k.path + SEP)) return findNode(k, path);
  }
  return null;
}

// ---- list ----

// Letters, digits and katakana in full and half width compare alike, and
// ASCII letters without case (only those, as the server folds names), for
// the comparison only.
function fold(text) {
  return text.normalize('NFKC').replace(/[A-Z]/g, (c) => c.toLowerCase());
}

function inSelected(p) {
  if (!state.selected) return true;
  const path = orgPath(p);
  return path === state.selected || path.startsWith(state.selected + SEP);
}

function matches(p, needle) {
  if (!needle) return true;
  return fold(p.name).includes(needle) || fold(p.place).includes(needle);
}

function renderList() {
  const listed = state.people.filter(inSelected);
  const needle = fold(state.filter);
  const rows = listed.filter((p) => matches(p, needle));
  if (state.sortKey) {
    const key = state.sortKey;
    const value = (p) => (key === 'org' ? orgPath(p) : p[key]);
    rows.sort((a, b) => collator.compare(value(a), value(b)) * state.sortDir);
  }
  const body = document.createDocumentFragment();
  for (const p of rows) {
    const tr = el('tr');
    tr.append(el('td', 'name', p.leaf), el('td', 'org', p.organisation.join(' / ')),
              el('td', 'place', p.place));
    body.append(tr);
  }
  $('list').tBodies[0].replaceChildren(body);
  $('count').textContent = `${numbers.format(rows.length)} / ${numbers.format(listed.length)} 人`;
  $('empty').hidden = state.people.length !== 0;
  for (const th of document.querySelectorAll('th[data-key]')) {
    th.classList.toggle('asc', th.dataset.key === state.sortKey && state.sortDir > 0);
    th.classList.toggle('desc', th.dataset.key === state.sortKey && state.sortDir < 0);
  }
}

function renderTitle() {
  $('title').textContent = state.root || '所在表示';
  document.title = state.root ? `${state.root} - 所在表示` : '所在表示';
}

// ---- live updates ----

async function fetchJson(url, etag) {
  const headers = etag ? { 'If-None-Match': etag } : {};
  const res = await fetch(url, { cache: 'no-store', headers });
  if (res.status === 304) return null;
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  return { etag: res.headers.get('ETag'), body: await res.json() };
}

function pad(n) { return String(n).padStart(2, '0'); }

async function poll() {
  const status = $('status');
  try {
    const people = await fetchJson('/api/participants', state.etag);
    if (people) {
      const root = await fetchJson('/api/root', state.rootEtag);
      if (root) {
        state.root = root.body.root;
        state.rootEtag = root.etag;
        renderTitle();
      }
      state.people = people.body;
      state.etag = people.etag;
      renderTree();
      renderList();
    }
    const now = new Date();
    status.textContent = `更新 ${pad(now.getHours())}:${pad(now.getMinutes())}:${pad(now.getSeconds())}`;
    status.parentElement.classList.remove('offline');
  } catch (e) {
    status.textContent = 'サーバーに接続できません。再試行しています…';
    status.parentElement.classList.add('offline');
  }
  setTimeout(poll, POLL_MS);
}

// ---- controls ----

function setWall(on) {
  document.body.classList.toggle('wall', on);
  $('wall').textContent = on ? '通常表示' : '壁掛け表示';
  if (on && document.documentElement.requestFullscreen && !document.fullscreenElement) {
    document.documentElement.requestFullscreen().catch(() => {});
  } else if (!on && document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  }
}

function start() {
  const filter = $('filter');
  filter.addEventListener('input', () => { state.filter = filter.value; renderList(); });
  filter.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape') { filter.value = ''; state.filter = ''; renderList(); }
  });
  for (const th of document.querySelectorAll('th[data-key]')) {
    th.addEventListener('click', () => {
      if (state.sortKey === th.dataset.key) state.sortDir = -state.sortDir;
      else { state.sortKey = th.dataset.key; state.sortDir = 1; }
      renderList();
    });
  }
  $('wall').addEventListener('click', () => setWall(!document.body.classList.contains('wall')));
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && document.body.classList.contains('wall')) setWall(false);
  });
  $('treeToggle').addEventListener('click', () => {
    const pane = $('treePane');
    pane.classList.toggle('folded');
    $('treeToggle').setAttribute('aria-expanded', String(!pane.classList.contains('folded')));
  });
  if (new URLSearchParams(location.search).has('wall')) setWall(true);
  poll();
}

start();
