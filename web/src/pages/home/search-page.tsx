// The library search route.
export default function SearchPage() {
  return <section data-page="home-search" />;
}
