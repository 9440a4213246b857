export interface SiteRef {
  id: number;
  name: string;
}

// A screen's chosen site: the one picked while it still exists, else the first site
// (sites come ordered by name), else none.
export function chosenSite<S extends SiteRef>(sites: readonly S[], id: number | null): S | null {
  return sites.find((s) => s.id === id) ?? sites[0] ?? null;
}

// The per-site choice of a screen's page actions. With `allLabel` the first option stands
// for "every site" (null); without it, the choice falls back to the first site.
export function SitePicker({
  sites,
  value,
  onChange,
  allLabel,
}: {
  sites: readonly SiteRef[];
  value: number | null;
  onChange: (id: number | null) => void;
  allLabel?: string;
}) {
  const shown =
    allLabel !== undefined ? (sites.find((s) => s.id === value) ?? null) : chosenSite(sites, value);
  return (
    <select
      className="site-picker"
      value={shown ? String(shown.id) : ''}
      onChange={(e) => onChange(e.target.value === '' ? null : Number(e.target.value))}
    >
      {allLabel !== undefined && <option value="">{allLabel}</option>}
      {sites.map((s) => (
        <option key={s.id} value={String(s.id)}>
          {s.name}
        </option>
      ))}
    </select>
  );
}
